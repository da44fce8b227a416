// The registry fixture on Windows: the system's registry, with the product's
// keys removed before and after each test.
#include "tests/support/registry_fixture.h"

#include "tests/support/cleanup_win32.h"

namespace regtest {

void RegistryFixture::SetUp()
{
    deleteProductKeys();
}
void RegistryFixture::TearDown()
{
    deleteProductKeys();
}

} // namespace regtest
