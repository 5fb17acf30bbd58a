// Opens web addresses in the user's default browser.
#pragma once

// Hands the address (UTF-8) to the desktop's "open" action; returns at once. A null or empty
// address, or no browser starting, is ignored: nothing is reported to the user.
void OpenUrlInBrowser(const char* url);
