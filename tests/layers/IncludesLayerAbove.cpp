// Built against quillmere_core alone: a core file that includes the ui layer
// above it finds no such header.
#include "ui/foundations/program/DebugLog.h"
