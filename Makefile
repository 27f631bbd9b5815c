# The two everyday commands; everything else is CMake.
PRESET ?= dev

.PHONY: all deps configure build test demo package fuzz bench soak clean windows test-windows package-windows bench-windows \
	test-debian12 test-debian13 arm64 test-arm64 package-arm64 repo monkey monkey-windows monkey-arm64

FUZZ_SECONDS ?= 60

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

# Builds only what the demo runs: the monitor and the simulator.
demo: configure
	@cmake --build --preset $(PRESET) --target reeltally-demo
	@scripts/run-demo

package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target packaged_files
	@cd build-release && cpack

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/run-fuzz build-fuzz/fuzz $(FUZZ_SECONDS)

# The long soak run by hand; CI runs a short one under ctest (label soak).
SOAK_CYCLES ?= 500
soak: build
	@REELTALLY_SOAK_CYCLES=$(SOAK_CYCLES) build/tests/soak_connection

# A shift of random operators on a random line (tests/monkey), MINUTES long, on SEED (a new one
# each run when not given, printed: SEED= replays it). CI runs short ones under ctest (label monkey).
MINUTES ?= 10
monkey_run = REELTALLY_MONKEY_SECONDS=$$(( $(MINUTES) * 60 )) $(if $(SEED),REELTALLY_MONKEY_SEED=$(SEED)) \
	GTEST_FILTER=Campaign.$(if $(SEED),fixedSeed,newSeed)KeepsEveryRule
monkey: build
	@$(monkey_run) QT_QPA_PLATFORM=offscreen build/tests/monkey_app

# The same campaign on the Windows build under Wine (in the suites' Wine session, which ctest
# starts), and on the arm64 build under qemu.
monkey-windows: windows build
	@$(monkey_run) ctest --preset windows -R '^monkey_app$$' --timeout $$(( $(MINUTES) * 60 + 600 )) -V

# qemu keeps the code it translates in a cache of 128 MB by default, and a process's resident memory
# grows with it for hours; 16 MB is full within the warm-up (docs/monkey.md).
monkey-arm64: arm64
	@$(monkey_run) QEMU_TB_SIZE=16 QT_QPA_PLATFORM=offscreen build-arm64/tests/monkey_app

# The package built here installed from a signed repository into a fresh Debian 12 root, upgraded
# from it and a repository signed by another key refused; the root is kept (docs/ci.md).
test-debian12: package
	@scripts/test-debian12

# The signed APT repository of the packages built here, in $(REPO_DIR)/public: the Debian 12
# packages of make package and make package-arm64 and the Debian 13 one of make test-debian13, each
# that was built. REPO_KEY names the signing key, a secret key in gpg's keyring (GNUPGHOME).
REPO_DIR ?= build-repo
repo: package
	@scripts/make-repo --key "$(REPO_KEY)" $(REPO_DIR) $$(for folder in build-release build-arm64 \
		build-debian13/package; do ls -t $$folder/reeltally_*.deb 2>/dev/null | head -1; done)

# `make test` of a clone in a fresh Debian 13 root, and the package built here installed into
# another and tested there; the Debian 13 root is kept for the machine's clones (docs/ci.md).
test-debian13: deps
	@scripts/test-debian13

# Benchmarks are measured on the release build.
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@cmake --build --preset release --target run_benchmarks

# The Windows build: cross-built against the shared Qt for Windows, unpacked into the build tree,
# and tested under Wine (the line's suite plays the controller with the Linux simulator). The
# program's icon is drawn by the Linux build's icon writer.
WINDOWS_QT := ../shared/toolchains/qt6-mingw64-6.4.2.tar.xz

build-windows/qt6-mingw64/.unpacked: $(WINDOWS_QT)
	@mkdir -p build-windows
	@tar -xJf $(WINDOWS_QT) -C build-windows
	@touch $@

windows: deps build-windows/qt6-mingw64/.unpacked
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev --target reeltally-icons
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows

test-windows: windows build
	@ctest --preset windows

# The Windows build's CPU and start-up under Wine, against a bare Win32 painter and bare Qt windows
# under the same Wine; the controller is the Linux build's simulator.
bench-windows: windows
	@cmake --build --preset dev --target reeltally-sim
	@cmake --build --preset windows --target run_windows_benchmarks

package-windows: windows
	@cd build-windows && cpack
	@cmake --build --preset windows --target msi

# The arm64 build: cross-built against Debian's arm64 packages, its suites run under qemu (the
# kernel hands every arm64 program to it, the simulator and the monitor the suites start too).
arm64:
	@scripts/install-deps --arm64
	@cmake --preset arm64 >/dev/null
	@cmake --build --preset arm64

test-arm64: arm64
	@ctest --preset arm64

# The arm64 package, compared with the amd64 one and installed and checked in an arm64 Debian 12
# root (made once, in build-debian12-arm64/).
package-arm64: arm64 package
	@scripts/package-arm64

clean:
	rm -rf build build-release build-asan build-fuzz build-windows build-arm64
