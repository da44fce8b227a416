# Entry points: `make demo` runs the launcher against a sandbox installation,
# `make check` builds and runs every test, `make build` only builds.
BUILD_DIR ?= build
PRESET ?= default

.PHONY: all deps configure build check demo bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build $(BUILD_DIR)

check: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j2

demo: build
	bash scripts/demo.sh $(if $(INTERACTIVE),--interactive,)

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD_DIR)
