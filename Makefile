# TypeSwap: `make run` and `make test` are the two commands a developer needs.
# Every target first installs what is missing (Debian packages, npm modules), so
# both work on a fresh Debian 12 machine.

SHELL := /bin/bash
BUILD := build
EXE := $(BUILD)/windows/TypeSwap.exe
PREFIX := $(BUILD)/wine-prefix
JOBS ?= $(shell nproc)

APT_PACKAGES := cmake ninja-build g++ make g++-mingw-w64-x86-64-posix wine wine64 \
  libboost-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev libfreetype-dev \
  unicode-data chromium fonts-dejavu-core fonts-liberation fonts-noto-core \
  clang libclang-rt-14-dev curl procps wrk

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
export WINEDEBUG := -all
export WINEDLLOVERRIDES := mscoree=;mshtml=

.PHONY: all build run test unit e2e page deps clean fuzz bench bench-page stress release wine-template \
  bench-fonts bench-server

all: build

# Idempotent: dpkg and a stamp on package-lock.json make the common case a no-op.
deps: $(BUILD)/.npm-stamp
	@missing=$$(dpkg-query -W -f='$${db:Status-Abbrev} $${Package}\n' $(APT_PACKAGES) 2>/dev/null \
	  | awk '$$1 != "ii" {print $$2}'; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Package}\n' $$p >/dev/null 2>&1 || echo $$p; done | sort -u); \
	if [ -n "$$missing" ]; then \
	  echo "installing: $$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/.npm-stamp: package.json package-lock.json
	@command -v npm >/dev/null || { $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends nodejs npm; }
	npm ci --no-audit --no-fund --silent
	@mkdir -p $(BUILD) && touch $@

build: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

unit: build
	ctest --test-dir $(BUILD)/native --output-on-failure -j $(JOBS)

# The Wine prefix that every e2e and page test file copies; booted once, kept while
# the Wine version stays the same.
wine-template: deps
	@mkdir -p $(BUILD)/e2e
	flock $(BUILD)/e2e/template.lock tests/e2e/lib/make-template.sh $(BUILD)/e2e/template

e2e: build wine-template
	node --test --test-concurrency=1 tests/e2e/*.test.js

page: build wine-template
	node --test --test-concurrency=1 tests/page/*.test.js

test: unit e2e page

# Opens the page on a 300-font library in headless Chromium and times the previews.
bench-page: build wine-template
	node bench/page_load.js

# Starts the exe under Wine in the project's own prefix. The prefix keeps its user
# folders linked to $HOME, so the real Downloads and Desktop are listed.
run: build
	@[ -f $(PREFIX)/system.reg ] || WINEPREFIX=$(CURDIR)/$(PREFIX) wineboot -i >/dev/null 2>&1
	WINEPREFIX=$(CURDIR)/$(PREFIX) TYPESWAP_PRINTURL=1 wine $(EXE)

# The Windows build is already the release form (static, stripped, version resource,
# icon and manifest); release copies it out with its size and checksum.
release: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	@mkdir -p $(BUILD)/release && cp $(EXE) $(BUILD)/release/TypeSwap.exe
	@cd $(BUILD)/release && stat -c '%n %s bytes' TypeSwap.exe && sha256sum TypeSwap.exe | tee TypeSwap.exe.sha256

# The fuzzers (clang, libFuzzer with ASan and UBSan) in their own build folder, each
# for FUZZ_SECONDS: the font name reader, the backup.json reader, and request
# handling up to the handlers. New inputs they find go to build/fuzz/corpus-*, the
# committed seeds stay.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTS_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/fuzz --target parse_font_fuzzer backup_json_fuzzer request_fuzzer -j $(JOBS)
	@mkdir -p $(BUILD)/fuzz/corpus $(BUILD)/fuzz/corpus-backup $(BUILD)/fuzz/corpus-request
	$(BUILD)/fuzz/fuzz/parse_font_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=20000 \
	  -print_final_stats=1 $(BUILD)/fuzz/corpus fuzz/seeds
	$(BUILD)/fuzz/fuzz/backup_json_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -print_final_stats=1 $(BUILD)/fuzz/corpus-backup fuzz/seeds-backup
	$(BUILD)/fuzz/fuzz/request_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -print_final_stats=1 $(BUILD)/fuzz/corpus-request fuzz/seeds-request

# TypeSwap.exe under Wine against the minimal program of bench/reference, built by
# the same cross compiler with the same flags: start-up, throughput, size, memory.
# Writes its section of bench/RESULTS.md.
REFERENCE_EXE := $(BUILD)/bench/minimal_server.exe
$(REFERENCE_EXE): bench/reference/minimal_server.cpp
	@mkdir -p $(@D)
	x86_64-w64-mingw32-g++-posix -std=c++20 -Os -DNDEBUG -Wall -static -s -municode -mwindows \
	  -o $@ $< -lws2_32

bench-server: build wine-template $(REFERENCE_EXE)
	node bench/server_bench.js

# Load, faults and bad input against the exe under Wine; minutes, not part of
# make test. Each part writes its section of bench/RESULTS.md.
stress: build wine-template
	node stress/bad_input.js
	node stress/load.js
	node stress/faults.js

# parseFont against FreeType, and a listing against merely reading its files; the
# ratios come last. BENCH_ARGS passes Google Benchmark options.
BENCH_ARGS ?= --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
bench-fonts: deps
	cmake --preset native >/dev/null
	cmake --build --preset native --target font_bench -j $(JOBS)
	$(BUILD)/native/bench/font_bench $(BENCH_ARGS)

# Every benchmark, one after the other (they share the machine's two cores).
bench:
	$(MAKE) bench-fonts
	$(MAKE) bench-server
	$(MAKE) bench-page

clean:
	rm -rf $(BUILD)
