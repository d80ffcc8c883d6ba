# The two commands of the README.  Both install what is missing first.
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD_DIR = $(if $(filter default,$(PRESET)),build,build-$(PRESET))
WERROR ?= OFF
ARGS ?=

.PHONY: all deps configure build run test bench format format-check clean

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

clean:
	rm -rf build build-debug build-asan
