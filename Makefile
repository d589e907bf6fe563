# Entry points. Each installs what is missing, configures and builds, then acts.
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test bench fuzz deps build-dev build-test clean

deps:
	@bash scripts/install-deps.sh

build-dev: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

build-test: deps
	@cmake --preset test >/dev/null
	@cmake --build --preset test -j $(JOBS)

run: build-dev
	./build/dev/bin/zorvan

test: build-test
	ctest --preset test -j $(JOBS)

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@bash scripts/run-bench.sh build/bench/bin

fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf build
