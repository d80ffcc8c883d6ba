# The two commands of the README.  Both install what is missing first.
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD_DIR = $(if $(filter default,$(PRESET)),build,build-$(PRESET))
WERROR ?= OFF
ARGS ?=

.PHONY: all deps configure build run test bench format format-check clean web web-build web-test \
        web-bench

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -DCARGORUN_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/cargorun $(ARGS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

# Every C++ file git knows, formatted by the repository's .clang-format.
CXX_FILES = $(shell git ls-files '*.cpp' '*.h')

format: deps
	@clang-format -i $(CXX_FILES)

format-check: deps
	@clang-format --dry-run --Werror $(CXX_FILES) || \
	  { echo "format-check: run 'make format'" >&2; exit 1; }

# The browser build: build-web/site is the whole game as a static folder.
# emcc's optimiser needs Debian's node modules on NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web-build:
	@scripts/install-deps --web
	@$(WEB_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
	  -DCARGORUN_WERROR=$(WERROR) >/dev/null
	@$(WEB_ENV) cmake --build build-web -j $(JOBS)
	@for f in build-web/site/index.*; do \
	  printf '%-28s %8d bytes, %8d gzipped\n' $$f $$(stat -c %s $$f) $$(gzip -9c $$f | wc -c); done

# Serves it on 127.0.0.1 and prints the address (PORT=0: a free port).
PORT ?= 8080
web: web-build
	@node web/serve.mjs build-web/site --port $(PORT)

# The browser tests: Debian's chromium, headless, driven by puppeteer-core.
web-test: web-build
	@cd web && node --test --test-concurrency=1 tests/

# Its figures: download size, load time, a frame's cost in Chromium.
web-bench: web-build
	@cd web && node bench.mjs

clean:
	rm -rf build build-debug build-asan build-web
