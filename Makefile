# Convenience wrappers over scripts/ (which need only sh).
.PHONY: demo test asan build bench clean
demo:
	sh scripts/demo.sh
test:
	sh scripts/test.sh
asan:
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp BUILD_DIR=$(CURDIR)/build-asan CMAKE_ARGS="-DVX_SANITIZE=ON -DVX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1" sh scripts/test.sh
build:
	sh scripts/build.sh
bench: build
	sh scripts/bench.sh
clean:
	rm -rf build build-asan
