# The two everyday commands; everything else is CMake.
PRESET ?= dev
BUILD  := build

.PHONY: all deps configure build test demo package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

demo: build
	@scripts/run-demo

package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@cd build-release && cpack

clean:
	rm -rf build build-release build-asan
