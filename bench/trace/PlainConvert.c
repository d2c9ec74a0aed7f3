/* The conversion as a straightforward program writes it: a byte at a time through the C stream
   in text mode, one fscanf per address, one fprintf per record. The benchmark times it as a
   whole process beside trcconv. Usage: bench_plain_convert TEXT BINARY */
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: bench_plain_convert TEXT BINARY\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    FILE* out = fopen(argv[2], "wb");
    if (in == NULL || out == NULL) {
        fprintf(stderr, "bench_plain_convert: cannot open its files\n");
        return 1;
    }
    unsigned int address = 0;
    int c = 0;
    for (int line = 0; line < 4 && c != EOF; ++line) {
        while ((c = fgetc(in)) != EOF && c != '\n') {
        }
    }
    while (c != EOF) {
        while ((c = fgetc(in)) != EOF && c != ' ') {
        }
        if (c == EOF || fscanf(in, "%x", &address) == EOF) {
            break;
        }
        fprintf(out, "%c%c%c%c", address & 0xff, (address >> 8) & 0xff, (address >> 16) & 0xff, address >> 24);
        while ((c = fgetc(in)) != EOF && c != '\n') {
        }
    }
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
