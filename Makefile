# The two commands for a fresh Debian 12 machine:
#   make run   installs what is missing, builds, starts the app
#   make test  installs what is missing, builds, runs every test suite
# and `make package`, the Debian package build/release/celqor_<version>_<arch>.deb. For developers,
# `make check` is the quick inner loop: formatting, layering, the page's lint and type check, the
# release build's unit tests and the page's unit tests. JOBS=N caps the build and test parallelism.
.PHONY: run test check deps build app configure ui bench package clean

JOBS ?= $(shell nproc)
BUILD := build/release
# The package's programs come from the Release (-O3) build that tools/test-all.sh compiles too.
PACKAGE_BUILD := build/release-o3

deps:
	@tools/install-deps.sh

ui: deps
	@tools/build-ui.sh

# Configured once: afterwards the build runs CMake again itself when a CMakeLists.txt changes. The
# shell's folder is there only when the page was built before configuring (the shell embeds it).
# Make tests for both files itself: no shell is started when there is nothing to do.
CONFIGURED := $(and $(wildcard $(BUILD)/build.ninja),$(wildcard $(BUILD)/src/shell/CMakeFiles))
configure: ui
	$(if $(CONFIGURED),,@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCELQOR_WERROR=ON >/dev/null)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the programs `make run` starts (the launcher and the window program), no tests or benchmarks.
app: configure
	@cmake --build $(BUILD) -j $(JOBS) --target celqor

run: app
	$(BUILD)/src/shell/celqor

test: deps
	@JOBS=$(JOBS) tools/test-all.sh

check: deps
	@JOBS=$(JOBS) tools/check.sh

package: ui
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELQOR_WERROR=ON \
	  -DCELQOR_SHELL=ON >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target celqor_install_tree
	@tools/package-deb.sh $(PACKAGE_BUILD) $(BUILD)

bench: build
	@tools/bench/bench-all.sh $(BUILD)

clean:
	rm -rf build ui/dist
