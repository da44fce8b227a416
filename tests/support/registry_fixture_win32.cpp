// The registry fixture on Windows: the system's registry, with the product's
// keys removed before and after each test.
#include "tests/support/registry_fixture.h"

#include <windows.h>

namespace regtest {

namespace {

void deleteProductKeys()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        RegDeleteTreeA(root, "Software\\Velmora\\Orlanix");
}

} // namespace

void RegistryFixture::SetUp()
{
    deleteProductKeys();
}
void RegistryFixture::TearDown()
{
    deleteProductKeys();
}

} // namespace regtest
