#include "extract/app_state.h"

AppState app;
ExtractSession session;
