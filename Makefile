# Thin wrapper around CMake; every target installs what it needs first.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja
FLAVOURS = build build-asan build-torture build-i386 build-mac
# What each flavour runs (ctest options): build-mac, the Linux build on the
# macOS layer, runs what that layer changes.
CTEST_SELECT_build-mac = -L mac

.PHONY: build test demo bench fuzz clean deps-build deps-test $(FLAVOURS)

build: deps-build
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps-build
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DYRL_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

build-torture: deps-build
	cmake -S . -B build-torture $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYRL_GC_TORTURE=ON >/dev/null
	cmake --build build-torture -j $(JOBS)

build-i386: deps-test
	cmake -S . -B build-i386 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DYRL_I386=ON >/dev/null
	cmake --build build-i386 -j $(JOBS)

# Sound through the audio-queue backend of the macOS build, over our own
# stand-in queues, and the platform name "mac".
build-mac: deps-test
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
	@tools/install-deps build fuzz
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DYRL_FUZZ=ON -DYRL_BUILD_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_harnesses
	fuzz/run --build build-fuzz --time $(FUZZ_TIME) --jobs $(JOBS)

deps-build:
	@tools/install-deps build

deps-test:
	@tools/install-deps build test

clean:
	rm -rf $(FLAVOURS) build-fuzz
