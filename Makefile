# The two everyday commands; everything else is CMake.
PRESET ?= dev
BUILD  := build

.PHONY: all deps configure build test demo clean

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

clean:
	rm -rf build build-release build-asan
