# The two set-up commands of README.md: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: deps configure build build-demo demo test test-asan test-tsan fuzz-smoke clean

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD)

# The demo runs only these three, so it builds only these (no tests, no fuzzers).
build-demo: configure
	cmake --build $(BUILD) --target download krzload devsim

demo: build-demo
	scripts/demo.sh $(BUILD)

# Every test: the normal build, the whole suite again under ASan and UBSan, the
# loader's interrupt driver under TSan, and a short run of every fuzz target.
test: build
	cd $(BUILD) && ctest --output-on-failure -j2
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) fuzz-smoke

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined >/dev/null
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j2

TSAN_BUILD ?= build-tsan
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread >/dev/null
	cmake --build $(TSAN_BUILD) --target test_krz_driver
	$(TSAN_BUILD)/bin/test_krz_driver

fuzz-smoke: deps
	scripts/fuzz.sh 3

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz
