# make run   installs what is missing, builds and opens the window (headless run without a display)
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: bench all deps configure build run test screenshot clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-window $(BUILD)/bin

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

screenshot: build
	@scripts/screenshot $(BUILD)/bin docs/screenshot.png

clean:
	rm -rf $(BUILD)

# make bench  the side-by-side benchmark on an optimised core-only build (not part of make test)
BENCH_BUILD ?= build-bench
PEERS ?= ../shared/peers

bench: deps
	@test -f $(BENCH_BUILD)/build.ninja || cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVANDREL_BUILD_GUI=OFF -DVANDREL_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vandrel-batch bench_floor bench_table_reader
	/usr/bin/python3 bench/side_by_side.py $(BENCH_BUILD)/bin $(PEERS)
