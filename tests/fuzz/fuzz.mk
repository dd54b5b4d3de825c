# Builds the fuzz harnesses; run through build.sh, which sets ROOT, OUT and CXX.
# Each harness links against archives of the decoders' objects, so it takes
# only the objects it needs: the picture decoders build and run even while
# the metafile player does not compile.

ROOT ?= $(abspath ../..)
OUT ?= $(ROOT)/build-fuzz/fuzz
HERE := $(ROOT)/tests/fuzz
OBJ := $(OUT)/obj

QT_CFLAGS := $(shell pkg-config --cflags Qt6Gui)
LIBS := $(shell pkg-config --libs Qt6Gui) -ljpeg
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined
CXXFLAGS := -std=c++20 -g -O1 -fno-omit-frame-pointer $(SANITIZE) -Wall -Wextra -fPIC \
            -I$(ROOT) $(QT_CFLAGS) -MMD -MP

objects = $(patsubst $(ROOT)/%.cpp,$(OBJ)/%.o,$(1))

PICTURE_SOURCES := $(wildcard $(ROOT)/platform/codecs/*.cpp)
METAFILE_SOURCES := $(wildcard $(ROOT)/platform/metafile/*.cpp)
PICTURE_OBJECTS := $(call objects,$(PICTURE_SOURCES))
METAFILE_OBJECTS := $(call objects,$(METAFILE_SOURCES))

DECODERS := $(OUT)/fuzz_bmp $(OUT)/fuzz_ico $(OUT)/fuzz_jpeg
METAFILES := $(OUT)/fuzz_emf $(OUT)/fuzz_wmf

.PHONY: all decoders metafiles
all: decoders metafiles
decoders: $(DECODERS)
metafiles: $(METAFILES)

# The harnesses' own files carry the fuzzer's entry points; the decoders are
# only instrumented for coverage.
$(OBJ)/tests/fuzz/%.o: $(HERE)/%.cpp
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer -c $< -o $@

$(OBJ)/%.o: $(ROOT)/%.cpp
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -fsanitize=fuzzer-no-link -c $< -o $@

$(OUT)/libpicture.a: $(PICTURE_OBJECTS)
	rm -f $@ && ar qc $@ $^

$(OUT)/libmetafile.a: $(METAFILE_OBJECTS)
	rm -f $@ && ar qc $@ $^

$(DECODERS): $(OUT)/fuzz_%: $(OBJ)/tests/fuzz/fuzz_%.o $(OUT)/libpicture.a
	$(CXX) $(SANITIZE) -fsanitize=fuzzer -o $@ $< $(OUT)/libpicture.a $(LIBS)

$(METAFILES): $(OUT)/fuzz_%: $(OBJ)/tests/fuzz/fuzz_%.o $(OUT)/libmetafile.a $(OUT)/libpicture.a
	$(CXX) $(SANITIZE) -fsanitize=fuzzer -o $@ $< \
	    -Wl,--start-group $(OUT)/libmetafile.a $(OUT)/libpicture.a -Wl,--end-group $(LIBS)

-include $(PICTURE_OBJECTS:.o=.d) $(METAFILE_OBJECTS:.o=.d) $(wildcard $(OBJ)/tests/fuzz/*.d)
