/*
 * Converts a package twice through the changetocon library: from its file
 * into FILE_DIR, then from its bytes in memory into buffers, written into
 * MEMORY_DIR. Both folders then hold what `changetocon convert -o DIR`
 * writes.
 *
 *   convert PACKAGE FILE_DIR MEMORY_DIR
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <changetocon.h>

/* Prints the report's errors and warnings by their kind names. */
static void print_problems(const changetocon_report* report) {
  size_t i;
  for (i = 0; i < changetocon_report_error_count(report); ++i) {
    fprintf(stderr, "error: %s: %s\n", changetocon_error_kind_name(changetocon_report_error_kind(report, i)),
            changetocon_report_error_text(report, i, CHANGETOCON_FIELD_FILE));
  }
  for (i = 0; i < changetocon_report_warning_count(report); ++i) {
    fprintf(stderr, "warning: %s\n", changetocon_warning_kind_name(changetocon_report_warning_kind(report, i)));
  }
}

/* The whole file, in memory obtained from malloc; NULL when it cannot be read. */
static unsigned char* read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  long length;
  if (file == NULL) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    bytes = malloc(length > 0 ? (size_t)length : 1);
    if (bytes != NULL && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
      free(bytes);
      bytes = NULL;
    }
    *size = (size_t)length;
  }
  fclose(file);
  return bytes;
}

static int write_file(const char* folder, const char* name, const unsigned char* bytes, size_t size) {
  char path[4096];
  FILE* file;
  int ok;
  if ((size_t)snprintf(path, sizeof path, "%s/%s", folder, name) >= sizeof path) return 0;
  file = fopen(path, "wb");
  if (file == NULL) return 0;
  ok = fwrite(bytes, 1, size, file) == size;
  return fclose(file) == 0 && ok;
}

/* The file name in a path, the name the outputs are named after. */
static const char* file_name(const char* path) {
  const char* name = path;
  const char* at;
  for (at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  return name;
}

int main(int argc, char** argv) {
  changetocon_report* report = NULL;
  unsigned char* bytes;
  size_t size = 0;
  size_t i;
  int code;
  if (argc != 4) {
    fprintf(stderr, "usage: %s PACKAGE FILE_DIR MEMORY_DIR\n", argv[0]);
    return 2;
  }
  printf("changetocon %s (headers %s)\n", changetocon_version_string(), CHANGETOCON_VERSION_STRING);

  code = changetocon_convert_file(argv[1], argv[2], NULL, &report);
  print_problems(report);
  printf("from the file: result %d, %lu files written\n", code,
         (unsigned long)changetocon_report_written_count(report));
  changetocon_report_free(report);
  if (code != CHANGETOCON_SUCCESS) return code;

  bytes = read_file(argv[1], &size);
  if (bytes == NULL) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  code = changetocon_convert_memory_to_buffers(bytes, size, file_name(argv[1]), NULL, &report);
  free(bytes);
  print_problems(report);
  for (i = 0; code == CHANGETOCON_SUCCESS && i < changetocon_report_buffer_count(report); ++i) {
    size_t length = 0;
    const unsigned char* data = changetocon_report_buffer_data(report, i, &length);
    if (!write_file(argv[3], changetocon_report_buffer_name(report, i), data, length)) {
      fprintf(stderr, "cannot write %s\n", changetocon_report_buffer_name(report, i));
      code = CHANGETOCON_FAILED;
    }
  }
  printf("from memory: result %d, %lu buffers\n", code, (unsigned long)changetocon_report_buffer_count(report));
  changetocon_report_free(report);
  return code;
}
