# Entry points. Each installs what is missing, configures and builds, then acts.
# The smaller of the cores and one job per 2.5 GB of available memory: one
# batch of files of the test build, compiled under the sanitizers, needs up to
# about 2.3 GB.
JOBS ?= $(shell awk -v cores=$$(nproc) '/^MemAvailable:/ { j = int($$2 / 1048576 / 2.5); if (j > cores) j = cores; if (j < 1) j = 1; print j }' /proc/meminfo)
export JOBS
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# Qt's test module defines the build and source folders as absolute paths on
# every test file; nothing here reads them, so they stay out of the hash and a
# second checkout of the tree reuses the first one's test objects.
export CCACHE_IGNOREOPTIONS := -DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*
# A whole ASan build must fit in the cache (ccache's own default is 5G); a
# bigger size already configured is kept.
CCACHE_ROOM_OK := $(shell ccache -k max_size 2>/dev/null | awk '{ v = $$1 + 0; u = substr($$1, length($$1)); \
  if (u == "M") v /= 1000; if (u == "K") v /= 1000000; print (v == 0 || v >= 20) }')
ifneq ($(CCACHE_ROOM_OK),1)
export CCACHE_MAXSIZE := 20G
endif

# A folder of real shader files replacing the shipped placeholders
# (cmake/shader_assets.cmake): `make run SHADER_ASSETS=<folder>`. Left out, the
# placeholders are built in again.
SHADER_ASSETS ?=
SHADER_ASSETS_FLAG := -DZORVAN_SHADER_ASSETS=$(if $(SHADER_ASSETS),$(abspath $(SHADER_ASSETS)))

.PHONY: run test e2e tsan check format bench fuzz fuzz-ci deps build-dev build-test clean print-jobs build-cost

deps:
	@bash scripts/install-deps.sh

build-dev: deps
	@cmake --preset dev "$(SHADER_ASSETS_FLAG)" >/dev/null
	@cmake --build --preset dev -j $(JOBS)

build-test: deps
	@cmake --preset test "$(SHADER_ASSETS_FLAG)" >/dev/null
	@cmake --build --preset test -j $(JOBS)

run: build-dev
	./build/dev/bin/zorvan

test: build-test
	ctest --preset test -j $(JOBS)

# The end-to-end suite alone: the real program under Xvfb against loopback
# servers (tests/e2e/README.md); its soak walk in its long form (two minutes
# of random keys, half a minute in `make test`).
e2e: build-test
	ZORVAN_E2E_SOAK_MINUTES=$${ZORVAN_E2E_SOAK_MINUTES:-2} ctest --preset test -L e2e -j $(JOBS)

# The media-controls plug-in's tests under ThreadSanitizer, a small build of
# its own (tests/tsan/CMakeLists.txt).
tsan: deps
	@cmake -S tests/tsan -B build/tsan -G Ninja >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan/tsan.supp" build/tsan/keelson_tsan_tests

# Every executable script in scripts/checks/ is a check; CI runs them first.
check: deps
	@failed=""; for c in scripts/checks/*; do \
	  if [ -f "$$c" ] && [ -x "$$c" ]; then echo "== $$c"; "$$c" || failed="$$failed $$c"; fi; \
	done; \
	if [ -n "$$failed" ]; then echo "checks failed:$$failed"; exit 1; fi

# Rewrites every C++ file in the style of .clang-format (scripts/checks/clang_format.py).
format: deps
	@scripts/checks/clang_format.py --fix

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@bash scripts/run-bench.sh build/bench/bin

fuzz: deps
	@bash scripts/fuzz.sh

# What CI can afford: every fuzz target for 30 s (FUZZ_SECONDS changes it).
fuzz-ci: deps
	@FUZZ_SECONDS=$${FUZZ_SECONDS:-30} JOBS=$(JOBS) bash scripts/fuzz.sh

print-jobs:
	@echo $(JOBS)

# A cold build of the test preset with the compiler cache off, measured
# (scripts/build-cost.sh).
build-cost: deps
	@bash scripts/build-cost.sh $(JOBS)

clean:
	rm -rf build
