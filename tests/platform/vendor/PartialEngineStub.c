/* Exports the first two engine functions only. */
int wkeInitializeEx(const void* settings) { (void)settings; return 1; }
void wkeEnableHighDPISupport(void) {}
