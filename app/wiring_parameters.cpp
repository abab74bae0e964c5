// Connections of tab 2: switch outputs and transducer frequency.
#include "app/app_context.h"

void AppContext::connect_parameters()
{
}
