# make run   installs what is missing, builds and opens the window (headless run without a display)
# make test  installs what is missing, builds and runs every test, then the sanitizer suites
#            (ASan+UBSan: every test; TSan: the threading tests) and a short run of each fuzzer
# make fuzz  runs each fuzzer for FUZZ_SECONDS on its corpus (build-fuzz/corpus/<target>)
BUILD ?= build
JOBS ?= $(shell nproc)
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS = workbook document dates output_name
FUZZ_SECONDS ?= 600
SMOKE_SECONDS ?= 15
# The threading tests: two batches, blocking calls into a window thread, quitting mid-batch,
# deflating on several threads (entries apart, and one entry's pieces), the ordered pool of rows.
TSAN_TESTS = BatchTest.ASecondBatchWaitsForTheFirstAndSaysSo|Threads\.|ParallelBatch\.|Deflate\.|RowPool\.|ZipStream\.

.PHONY: bench all deps configure build run test test-asan test-tsan fuzz-build fuzz fuzz-smoke screenshot clean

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
	$(MAKE) --no-print-directory test-asan test-tsan fuzz-smoke

# Debug with ASan+UBSan; the benchmarks and the package test (which builds a release .deb) are
# left out.
test-asan: deps
	@test -f $(ASAN_BUILD)/build.ninja || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DVANDREL_SANITIZE=ON -DVANDREL_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE package

# Qt is not built with TSan, so this build holds the core and its threading tests only.
test-tsan: deps
	@test -f $(TSAN_BUILD)/build.ninja || cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DVANDREL_TSAN=ON -DVANDREL_BUILD_GUI=OFF -DVANDREL_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_batch test_reliability_threads test_parallel_batch test_row_pool \
	  test_zip_stream
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

fuzz-build: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_BUILD_FUZZERS=ON -DVANDREL_BUILD_GUI=OFF \
	  -DVANDREL_BUILD_TESTS=OFF -DVANDREL_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) $(foreach t,$(FUZZ_TARGETS),--target fuzz_$(t))

# Seeds from the fixtures and the kept regressions; new finds land in the corpus folder.
fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do FUZZ_BUILD=$(FUZZ_BUILD) scripts/fuzz-run $$t $(FUZZ_SECONDS) || exit 1; done

fuzz-smoke: fuzz-build
	@for t in $(FUZZ_TARGETS); do FUZZ_BUILD=$(FUZZ_BUILD) scripts/fuzz-run $$t $(SMOKE_SECONDS) || exit 1; done

screenshot: build
	@scripts/screenshot $(BUILD)/bin docs/screenshot.png

clean:
	rm -rf $(BUILD)

# make bench  the side-by-side benchmark on an optimised build, then the window beside
#            vandrel-batch (bench/window_side_by_side.py), the combined document and the PDFs
#            beside plain LibreOffice (not part of make test)
# make compare-outputs BEFORE=path/to/vandrel-batch  runs that older build and this tree's on the
#            same inputs and lists every difference in output, messages, statuses and documents
#            (COMPARE_ARGS=--options: under each option too)
BENCH_BUILD ?= build-bench
PEERS ?= ../shared/peers
FIXTURES ?= ../shared/fixtures

.PHONY: compare-outputs

# Configured on every run, so that a PEERS given on the command line reaches bench_batch too.
# The window part runs even when the first part missed a target; either failing fails the whole.
bench:
	@scripts/install-deps bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANDREL_BUILD_GUI=ON \
	  -DVANDREL_BUILD_TESTS=OFF -DVANDREL_FIXTURE_GENERATOR=$(abspath $(PEERS))/gen_fixture.py
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vandrel-batch bench_floor bench_table_reader spawn_timed \
	  bench_window bench_pictures
	/usr/bin/python3 bench/side_by_side.py $(BENCH_BUILD)/bin $(PEERS); status=$$?; \
	  /usr/bin/python3 bench/window_side_by_side.py $(BENCH_BUILD)/bin $(PEERS) || status=1; \
	  /usr/bin/python3 bench/combined_document.py $(BENCH_BUILD)/bin $(PEERS) || status=1; \
	  /usr/bin/python3 bench/pdf_bench.py $(BENCH_BUILD)/bin $(PEERS) || status=1; \
	  $(BENCH_BUILD)/bin/bench_pictures $(BENCH_BUILD)/bin || status=1; exit $$status

compare-outputs: configure
	@test -n "$(BEFORE)" || { echo "usage: make compare-outputs BEFORE=path/to/vandrel-batch"; exit 2; }
	cmake --build $(BUILD) -j $(JOBS) --target vandrel-batch
	/usr/bin/python3 bench/compare_outputs.py $(COMPARE_ARGS) $(BEFORE) $(BUILD)/bin/vandrel-batch $(FIXTURES) $(PEERS)

# make corpus  runs this tree's vandrel-batch over every file of CORPUS (../shared/realworld-corpus):
#            each .docx as a template of keys from its own runs and cells, each .xlsx as a workbook;
#            lists every file that does not hold, then "N/M files hold" (not part of make test)
CORPUS ?= ../shared/realworld-corpus

.PHONY: corpus

corpus: configure
	cmake --build $(BUILD) -j $(JOBS) --target vandrel-batch
	@scripts/corpus-run --jobs $(JOBS) $(BUILD)/bin/vandrel-batch $(CORPUS)

# make windows       cross-builds both programs for 64-bit Windows with mingw-w64, on libraries
#                    built from Debian's own source packages (kept in build-windows/deps), into
#                    build-windows/vandrel-<version>-windows-x86_64.zip (not part of make test)
# make windows-test  runs that zip under Wine (the window on Xvfb) beside this tree's Linux build
WINDOWS_VERSION = $(shell sed -n 's/^project.vandrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WINDOWS_ZIP = build-windows/vandrel-$(WINDOWS_VERSION)-windows-x86_64.zip

.PHONY: windows windows-test

windows:
	@scripts/windows-deps
	@scripts/windows-zip

windows-test: windows deps configure
	nice -n 19 cmake --build $(BUILD) -j 2 --target vandrel-batch
	/usr/bin/python3 scripts/windows-test $(WINDOWS_ZIP) $(BUILD)/bin/vandrel-batch $(PEERS)
