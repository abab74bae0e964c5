// Connections of tab 3: the serial assistant.
#include "app/app_context.h"

void AppContext::connect_assistant()
{
}
