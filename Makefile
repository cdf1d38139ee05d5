# Thin targets over tools/ and the build systems. `make run` and `make test` are
# the two commands a newcomer needs; both install what is missing first.
SHELL := /bin/bash
CMAKE_DIR := build/cmake
JOBS ?= 2

.PHONY: all setup client native run test bench fuzz fmt lint clean

all: native

setup:
	@./tools/setup

client: setup
	@npm run --silent build

native: client
	@cmake -S . -B $(CMAKE_DIR) -G Ninja >/dev/null
	@cmake --build $(CMAKE_DIR) -j $(JOBS)

run: native
	@./tools/run

test: native
	@./tools/test

bench: native
	@./tools/bench

# FUZZ_SECONDS per target (default 60); crashes land in build/fuzz/crashes/.
fuzz: setup
	@./tools/fuzz $(FUZZ_SECONDS)

fmt: setup
	@git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 -r clang-format -i
	@npx prettier --log-level warn --write .
	@npx eslint --fix .

lint: setup
	@git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
	@npx tsc -p tsconfig.json --noEmit
	@npx eslint .
	@npx prettier --log-level warn --check .

clean:
	rm -rf build
