# The two commands for a fresh Debian 12 machine:
#   make run   installs what is missing, builds, starts the app
#   make test  installs what is missing, builds, runs every test suite
.PHONY: run test deps build ui bench clean

JOBS ?= $(shell nproc)
BUILD := build/release

deps:
	@tools/install-deps.sh

ui: deps
	@tools/build-ui.sh

build: ui
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELQOR_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/shell/celqor

test: deps
	@tools/test-all.sh

bench: build
	@tools/bench-all.sh $(BUILD)

clean:
	rm -rf build ui/dist
