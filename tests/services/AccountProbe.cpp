// A small program for the missing-plug-in tests: makes the account service and runs its
// one-time set-up as start-up does, from the folder it was copied to.
#include <cstdio>

#include "AccountManager.h"
#include "ProductIdentity.h"

int main() {
    InitAccountServiceOnce(ProductIdentity::Load());
    std::puts("ready");
    AccountManager::Instance()->Shutdown();
    AccountManager::DeleteInstance();
    return 0;
}
