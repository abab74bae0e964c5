// Connections of tab 1, the model files and their dialogs.
#include "app/app_context.h"

void AppContext::connect_modbus()
{
}
