# The one entry point: run, serve, test, bench.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
BUILD ?= build
# The program that `make run` starts is built without the hooks that only tests use.
RUN_BUILD ?= build-run
CMAKE_FLAGS ?=

.PHONY: run serve test bench deps deps-run deps-web npm wasm web typecheck lint unit e2e host host-test test-windows

# Each step does only what changed: npm, web and configure keep stamps of what they were
# made from, and the host's build follows its sources and the built interface.
run: deps-run npm web
	./scripts/configure.sh $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMOR_TEST_BUILD=OFF $(CMAKE_FLAGS)
	cmake --build $(RUN_BUILD) -j $(JOBS) --target velmor
	./scripts/run.sh $(RUN_BUILD)

serve: deps-web npm web
	node e2e/server.mjs --dir dist-desktop --port $${PORT:-5173}

test: deps npm wasm typecheck lint unit web e2e host host-test test-windows

bench: deps npm web host
	./scripts/bench.sh $(BUILD)

deps:
	./scripts/install-deps.sh

# What running Velmor needs, without the test-only cross tools.
deps-run:
	./scripts/install-deps.sh host shell web

deps-web:
	./scripts/install-deps.sh web

npm:
	./scripts/npm-ci.sh

# The page's WebAssembly modules, from their C sources (the unit tests load them too).
wasm:
	./scripts/wasm-build.sh

web:
	./scripts/web-build.sh

typecheck:
	npx tsc --noEmit

lint:
	npx eslint --max-warnings 0 .

unit: wasm
	npx vitest run

e2e:
	npx playwright test

host:
	./scripts/configure.sh $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TEST_BUILD=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

host-test:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The host's Windows pieces: cross-built with mingw-w64, tested under wine.
test-windows:
	./scripts/install-deps.sh windows
	./scripts/test-windows.sh build-windows
