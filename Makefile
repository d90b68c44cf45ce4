# Thin wrapper around CMake; every target installs what it needs first.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja
FLAVOURS = build build-asan build-torture build-i386 build-mac
# The package groups of tools/packages.txt that each build folder's target
# installs; make check-packages holds what the folders use against them.
GROUPS_build = build
GROUPS_build-asan = build
GROUPS_build-torture = build
GROUPS_build-i386 = build test
GROUPS_build-mac = build test
GROUPS_build-fuzz = build fuzz
# What each flavour runs (ctest options): build-mac, the Linux build on the
# macOS layer, runs what that layer changes.
CTEST_SELECT_build-mac = -L mac

.PHONY: build test demo bench fuzz clean check-packages deps-test $(FLAVOURS)

build:
	@tools/install-deps $(GROUPS_$@)
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

build-asan:
	@tools/install-deps $(GROUPS_$@)
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DYRL_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

build-torture:
	@tools/install-deps $(GROUPS_$@)
	cmake -S . -B build-torture $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYRL_GC_TORTURE=ON >/dev/null
	cmake --build build-torture -j $(JOBS)

build-i386:
	@tools/install-deps $(GROUPS_$@)
	cmake -S . -B build-i386 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DYRL_I386=ON >/dev/null
	cmake --build build-i386 -j $(JOBS)

# Sound through the audio-queue backend of the macOS build, over our own
# stand-in queues, and the platform name "mac".
build-mac:
	@tools/install-deps $(GROUPS_$@)
	cmake -S . -B build-mac $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DYRL_MAC_AUDIO=ON >/dev/null
	cmake --build build-mac -j $(JOBS)

test: deps-test $(FLAVOURS)
	@set -e; $(foreach d,$(FLAVOURS),echo "== tests: $(d)"; \
	  ctest --test-dir $(d) -j $(JOBS) --output-on-failure $(CTEST_SELECT_$(d));)

demo: build
	build/yrl examples/hello.yrl </dev/null

bench: build
	tools/install-deps bench
	bench/run

# Coverage-guided fuzzing (not part of test): the harnesses of fuzz/ built
# with clang's libFuzzer, each run FUZZ_TIME seconds, JOBS at a time; new
# inputs go to build-fuzz/corpus, crashes to build-fuzz/crashes.
FUZZ_TIME ?= 60
fuzz:
	@tools/install-deps $(GROUPS_build-fuzz)
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DYRL_FUZZ=ON -DYRL_BUILD_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_harnesses
	fuzz/run --build build-fuzz --time $(FUZZ_TIME) --jobs $(JOBS)

deps-test:
	@tools/install-deps build test

# Every system header and library a present build folder uses comes from
# the packages its target installs (or from the base a fresh machine has).
check-packages:
	@tools/check-packages $(foreach d,$(FLAVOURS) build-fuzz,$(d)=$(subst $() ,+,$(GROUPS_$(d))))

clean:
	rm -rf $(FLAVOURS) build-fuzz
