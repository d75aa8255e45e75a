/* A plug-in that loads but exports none of the entries the services look for. */
int pellora_empty_plugin_marker(void) { return 0; }
