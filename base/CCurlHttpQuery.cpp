#include "CCurlHttpQuery.h"

// The GET needs no options of its own: a fresh libcurl handle defaults to GET.
