# The one entry point: run, serve, test, bench.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: run serve test bench deps deps-web npm web typecheck lint unit e2e host host-test

run: deps npm web host
	./scripts/run.sh $(BUILD)

serve: deps-web npm web
	node e2e/server.mjs --dir dist-desktop --port $${PORT:-5173}

test: deps npm typecheck lint unit web e2e host host-test

bench: deps npm web host
	./scripts/bench.sh $(BUILD)

deps:
	./scripts/install-deps.sh

deps-web:
	./scripts/install-deps.sh web

npm:
	./scripts/npm-ci.sh

web:
	npx vite build --logLevel warn

typecheck:
	npx tsc --noEmit

lint:
	npx eslint --max-warnings 0 .

unit:
	npx vitest run

e2e:
	npx playwright test

host:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

host-test:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
