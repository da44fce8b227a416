// Cleaning up after a test on Windows.
#pragma once

#include <string>

// Removes a directory with everything in it, read-only files included.
void removeTree(const std::string &dir);

// Deletes the product's keys under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
void deleteProductKeys();
