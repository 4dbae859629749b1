# The README's commands; the work is done by scripts/.
.PHONY: all build test demo run bench clean

all: build

build:
	@scripts/build

test:
	@scripts/test

demo:
	@scripts/demo

run:
	@scripts/run

bench:
	@scripts/bench

clean:
	rm -rf build build-asan build-tsan
