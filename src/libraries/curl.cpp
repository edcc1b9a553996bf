// libcurl: the problem reports' HTTPS posts, from the first one. Linked, it
// brought some thirty libraries (TLS, Kerberos, LDAP ...) into every start.
#include "libraries/stubs.hpp"

#define KAVRIK_CURL_CALLS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_perform) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_global_init) \
    X(curl_slist_append) \
    X(curl_slist_free_all)

#define KAVRIK_CURL_STUB(name) KAVRIK_LIBRARY_STUB(curl, name)
KAVRIK_LIBRARY_TABLE(curl, "libcurl.so.4", KAVRIK_CURL_CALLS, KAVRIK_CURL_STUB)
