#include "startup/app_state.h"

AppState app;
ExtractSession session;
