/*
 * Sets the base manager's number of worker slots to one.
 */
#include "CPDFMissionManager.h"

CPDFMissionManager::CPDFMissionManager(CPDFMissionCreateFactory* factory) : CPMissionManager(factory, 1) {}
