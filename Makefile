# Entry points: `make demo` runs the launcher against a sandbox installation,
# `make check` builds and runs every test, `make build` only builds.
# `make package` builds the Debian packages brenlow and orlanix-sample into
# build/; `make check-package` (root, on a machine it may change) installs
# them and tests the installed system as its users meet it.
# `make check-sanitize` builds and runs the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/.
# `make windows` cross-builds the 32-bit Windows programs into build-win32/bin,
# `make check-windows` also runs their tests under Wine, and
# `make windows-installer` builds the Windows installer (NSIS) into
# build-win32/Orlanix-Setup.exe.
BUILD_DIR ?= build
PRESET ?= default

.PHONY: all deps configure build check check-sanitize demo bench bench-scale clean package check-package windows-deps windows windows-installer check-windows

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build $(BUILD_DIR)

check: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j2

check-sanitize:
	bash scripts/check-sanitize.sh

demo: build
	bash scripts/demo.sh $(if $(INTERACTIVE),--interactive,)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

check-package: package
	bash scripts/check-package.sh $(BUILD_DIR)

bench: build
	bash bench/run.sh

bench-scale: build
	bash bench/scale.sh

clean:
	rm -rf $(BUILD_DIR)

WIN_BUILD_DIR ?= build-win32

windows-deps:
	@bash scripts/install-windows-deps.sh

windows: windows-deps
	@[ -f $(WIN_BUILD_DIR)/build.ninja ] || cmake -S . -B $(WIN_BUILD_DIR) -G Ninja \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(WIN_BUILD_DIR) -j2

windows-installer: windows
	cmake --build $(WIN_BUILD_DIR) --target windows-installer

check-windows: windows
	bash scripts/check-windows.sh $(WIN_BUILD_DIR)
