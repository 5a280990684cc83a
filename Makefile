# The two set-up commands of README.md: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: deps build demo test test-fast test-asan clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)

demo: build
	scripts/demo.sh $(BUILD)

# Every test: the normal build, then the whole suite again under ASan and UBSan.
test: build
	cd $(BUILD) && ctest --output-on-failure -j2
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined >/dev/null
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j2

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
