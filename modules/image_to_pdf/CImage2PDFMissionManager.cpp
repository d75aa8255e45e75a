/*
 * Gives the base manager a single worker slot, then prepares python.
 */
#include "CImage2PDFMissionManager.h"

#include "PythonRuntime.h"

CImage2PDFMissionManager::CImage2PDFMissionManager(CImage2PDFMissionCreateFactory* factory)
    : CPMissionManager(factory, 1) {
    InitPythonRuntime();
}
