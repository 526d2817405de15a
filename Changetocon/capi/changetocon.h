/*
 * changetocon: the C interface of the converter for knitting-program
 * packages (".001": one gzip member holding a tar archive of the program's
 * members). C99; nothing of C++ crosses it, no exception leaves it.
 *
 * The smallest use:
 *
 *     changetocon_report* report = NULL;
 *     int code = changetocon_convert_file("abc.001", NULL, NULL, &report);
 *     ... changetocon_report_error_kind(report, 0) when code != 0 ...
 *     changetocon_report_free(report);
 *
 * Conventions:
 *  - Paths and texts are UTF-8; on Windows every function taking a path (a
 *    package's file, an output folder) also comes as "_w", taking wchar_t
 *    paths (and a package in memory's name, when it takes one).
 *  - Every call returns its result code (changetocon_result): 0, 1, 2 or 3,
 *    the command line's exit statuses, or CHANGETOCON_INVALID_ARGUMENT (-1)
 *    for a required argument that is NULL.
 *  - `report` may be NULL when the caller wants the code alone; otherwise
 *    *report receives a report (NULL only when even it could not be made)
 *    that the caller frees with changetocon_report_free. Every pointer read
 *    from a report (texts, buffers) lives as long as the report.
 *  - `options` NULL means the defaults.
 *  - The numbers of the result codes and kinds below never change; a new
 *    kind takes the next number. Their names are those of the command
 *    line's JSON report ("kind": "truncated-archive").
 */
#ifndef CHANGETOCON_H
#define CHANGETOCON_H

#include <stddef.h>
#include <stdint.h>
#ifdef _WIN32
#include <wchar.h>
#endif

#include "changetocon_version.h"

#if defined(_WIN32)
#if defined(CHANGETOCON_BUILDING_LIBRARY)
#define CHANGETOCON_API __declspec(dllexport)
#else
#define CHANGETOCON_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define CHANGETOCON_API __attribute__((visibility("default")))
#else
#define CHANGETOCON_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, "1.0.0"; the macros give the headers' version. */
CHANGETOCON_API const char* changetocon_version_string(void);
/* MAJOR * 10000 + MINOR * 100 + PATCH, as CHANGETOCON_VERSION_NUMBER. */
CHANGETOCON_API int changetocon_version_number(void);

typedef enum changetocon_result {
  CHANGETOCON_INVALID_ARGUMENT = -1, /* a required argument was NULL; nothing was done */
  CHANGETOCON_SUCCESS = 0,
  CHANGETOCON_CANNOT_OPEN = 1,       /* the package file cannot be opened */
  CHANGETOCON_FAILED = 2,            /* the package is damaged, too large, or an output failed */
  CHANGETOCON_CANCELLED = 3          /* the progress callback asked to stop; nothing was written */
} changetocon_result;

/* Why a package failed. Each kind fills the fields its comment names. A
 * new kind is one more line, with the next number. */
typedef enum changetocon_error_kind {
  CHANGETOCON_ERROR_CANNOT_OPEN = 0,           /* file; os_error, os_reason */
  CHANGETOCON_ERROR_READ_FAILED = 1,           /* file; os_error, os_reason */
  CHANGETOCON_ERROR_EMPTY_PACKAGE = 2,         /* file: fewer than two bytes */
  CHANGETOCON_ERROR_NOT_GZIP = 3,              /* file; gzip_fault */
  CHANGETOCON_ERROR_TRUNCATED_GZIP = 4,        /* file; offset */
  CHANGETOCON_ERROR_BAD_GZIP_CHECKSUM = 5,     /* file */
  CHANGETOCON_ERROR_BAD_GZIP_LENGTH = 6,       /* file */
  CHANGETOCON_ERROR_CORRUPT_GZIP = 7,          /* file; gzip_fault, zlib_reason */
  CHANGETOCON_ERROR_IMAGE_TOO_LARGE = 8,       /* file, member; limit */
  CHANGETOCON_ERROR_TRUNCATED_ARCHIVE = 9,     /* member; offset, cut_short */
  CHANGETOCON_ERROR_NEGATIVE_MEMBER_SIZE = 10, /* member; offset */
  CHANGETOCON_ERROR_BAD_SIZE_FIELD = 11,       /* member; offset, pax_size */
  CHANGETOCON_ERROR_MEMBER_TOO_SHORT = 12,     /* member; needed, has */
  CHANGETOCON_ERROR_OUT_OF_MEMORY = 13,        /* member */
  CHANGETOCON_ERROR_OUTPUT_FAILED = 14,        /* file: the output; os_error, os_reason */
  CHANGETOCON_ERROR_OUTPUT_IS_PACKAGE = 15,    /* file: the output */
  CHANGETOCON_ERROR_CANCELLED = 16,            /* file */
  CHANGETOCON_ERROR_LINK_IN_THE_WAY = 17,      /* file, member */
  CHANGETOCON_ERROR_UNEXPECTED = 18,           /* file: a fault of the library itself; nothing written */
  CHANGETOCON_ERROR_LINK_TARGETS_TOO_LARGE = 19, /* file, member: the hard link; limit */
} changetocon_error_kind;

/* What a package's conversion or unpacking passed over or repaired. */
typedef enum changetocon_warning_kind {
  CHANGETOCON_WARNING_DUPLICATE_MEMBER = 0,             /* member */
  CHANGETOCON_WARNING_MEMBER_BEFORE_ROW_TABLE = 1,      /* member */
  CHANGETOCON_WARNING_YARN_BLOCK_OUTSIDE = 2,           /* member, row; offset */
  CHANGETOCON_WARNING_YARN_ENTRIES_TRUNCATED = 3,       /* member, row; offset, count */
  CHANGETOCON_WARNING_YARN_ENTRY_SKIPPED = 4,           /* member, row; list, list_full */
  CHANGETOCON_WARNING_CONTROL_BLOCK_OUTSIDE = 5,        /* member, row; offset, count */
  CHANGETOCON_WARNING_CONTROL_ENTRIES_TRUNCATED = 6,    /* member, row; declared, count */
  CHANGETOCON_WARNING_UNSAFE_MEMBER_NAME = 7,           /* member */
  CHANGETOCON_WARNING_MEMBER_NAME_REFUSED = 8,          /* member; name_fault, other, character */
  CHANGETOCON_WARNING_MEMBER_NOT_WRITTEN = 9,           /* member; os_error, os_reason */
  CHANGETOCON_WARNING_SPARSE_MEMBER_SKIPPED = 10,       /* member */
  CHANGETOCON_WARNING_TRAILING_BYTES_IGNORED = 11,      /* count */
  CHANGETOCON_WARNING_TRAILING_GZIP_MEMBER_IGNORED = 12,/* count */
  CHANGETOCON_WARNING_MEMBER_REPLACED = 13,             /* member; other, case_folded */
  CHANGETOCON_WARNING_SECOND_PACKAGE_SKIPPED = 14,      /* file; other */
  CHANGETOCON_WARNING_MEMBER_NAME_UNREADABLE = 15,      /* offset */
  CHANGETOCON_WARNING_LINK_TARGET_MISSING = 16,         /* member: a hard link; other: its target */
  CHANGETOCON_WARNING_LINK_TARGET_NOT_WRITTEN = 17,     /* member: a hard link; other: its target */
  CHANGETOCON_WARNING_SYMBOLIC_LINK_SKIPPED = 18,       /* member; other: its target */
  CHANGETOCON_WARNING_MALFORMED_PAX_HEADER = 19,        /* offset */
} changetocon_warning_kind;

/* The JSON report's name of a kind ("truncated-archive"); NULL for a
 * number that names no kind. */
CHANGETOCON_API const char* changetocon_error_kind_name(int kind);
CHANGETOCON_API const char* changetocon_warning_kind_name(int kind);

/* The fields of an error or a warning, read through the accessors below:
 * as a number (numbers, flags 0/1, the enumerated fields' values, the
 * errno of os_error) or as a text (texts, the enumerated fields' words such
 * as "member-data", os_error's symbolic name "ENOENT"). */
typedef enum changetocon_field {
  CHANGETOCON_FIELD_FILE = 0,         /* text: the package or output concerned */
  CHANGETOCON_FIELD_MEMBER = 1,       /* text: the archive member concerned */
  CHANGETOCON_FIELD_ROW = 2,          /* number: the row (warnings) */
  CHANGETOCON_FIELD_OFFSET = 3,
  CHANGETOCON_FIELD_LIMIT = 4,
  CHANGETOCON_FIELD_NEEDED = 5,
  CHANGETOCON_FIELD_HAS = 6,
  CHANGETOCON_FIELD_CUT_SHORT = 7,    /* number and word: the part of the archive cut short */
  CHANGETOCON_FIELD_PAX_SIZE = 8,     /* text */
  CHANGETOCON_FIELD_GZIP_FAULT = 9,   /* number and word */
  CHANGETOCON_FIELD_ZLIB_REASON = 10, /* text */
  CHANGETOCON_FIELD_OS_ERROR = 11,    /* number: errno; text: its name */
  CHANGETOCON_FIELD_OS_REASON = 12,   /* text: the system's words for os_error */
  CHANGETOCON_FIELD_COUNT = 13,
  CHANGETOCON_FIELD_LIST = 14,
  CHANGETOCON_FIELD_LIST_FULL = 15,   /* number: 0 or 1 */
  CHANGETOCON_FIELD_DECLARED = 16,
  CHANGETOCON_FIELD_OTHER = 17,       /* text: a name or a path */
  CHANGETOCON_FIELD_NAME_FAULT = 18,  /* number and word */
  CHANGETOCON_FIELD_CHARACTER = 19,   /* number: a code point */
  CHANGETOCON_FIELD_CASE_FOLDED = 20  /* number: 0 or 1 */
} changetocon_field;

/* ---- Options: an opaque object, so that new settings never change a
 * layout. Setters return 0, or CHANGETOCON_INVALID_ARGUMENT for NULL. */
typedef struct changetocon_options changetocon_options;
/* What a call did: opaque, read through the changetocon_report_ accessors. */
typedef struct changetocon_report changetocon_report;

/* The steps a progress callback sees. READ comes every few hundred
 * kilobytes with the bytes read so far and the package's size (0 when not
 * known); the other steps pass 0, 0. */
typedef enum changetocon_progress_event {
  CHANGETOCON_PROGRESS_STARTED = 0,     /* before the package is opened */
  CHANGETOCON_PROGRESS_OPENED = 1,      /* the package is open */
  CHANGETOCON_PROGRESS_CANNOT_OPEN = 2, /* it is not: the report says why */
  CHANGETOCON_PROGRESS_READ = 3
} changetocon_progress_event;

/* Called on the calling thread. Returning nonzero stops the work: the call
 * then returns CHANGETOCON_CANCELLED and writes nothing. */
typedef int (*changetocon_progress_fn)(void* user, int event, uint64_t done, uint64_t total);

/* NULL when memory runs out. Free with changetocon_options_free (NULL is fine). */
CHANGETOCON_API changetocon_options* changetocon_options_new(void);
CHANGETOCON_API void changetocon_options_free(changetocon_options* options);
/* Whether "KNIT_DUMU_PARA.p" becomes ".stp" and "KNIT_SPEED_PARA.p" ".spd" (default 1 each). */
CHANGETOCON_API int changetocon_options_set_stitch_table(changetocon_options* options, int convert);
CHANGETOCON_API int changetocon_options_set_speed_table(changetocon_options* options, int convert);
/* A larger decompressed tar image fails the package (default 1 GiB). */
CHANGETOCON_API int changetocon_options_set_image_limit(changetocon_options* options, uint64_t bytes);
/* Nonzero: every output reaches stable storage before it is placed (default 0). */
CHANGETOCON_API int changetocon_options_set_synchronous(changetocon_options* options, int synchronous);
/* NULL removes it. */
CHANGETOCON_API int changetocon_options_set_progress(changetocon_options* options, changetocon_progress_fn progress,
                                                     void* user);

/* ---- Calls. A package comes from a path or from memory (`data`, `size`,
 * and `name`, the file name it stands for, which names the outputs:
 * "abc.001" gives "abc.con"; NULL is "memory.001"). */

/* Converts the package into up to nine files named after it, in
 * `output_dir` or (NULL) beside the package, then a file "ppp" beside the
 * package the same way when there is one. */
CHANGETOCON_API int changetocon_convert_file(const char* package, const char* output_dir,
                                             const changetocon_options* options, changetocon_report** report);
/* From memory: into `output_dir`, the current folder when NULL; no "ppp" follows. */
CHANGETOCON_API int changetocon_convert_memory(const void* data, size_t size, const char* name,
                                               const char* output_dir, const changetocon_options* options,
                                               changetocon_report** report);
/* Into the report's buffers, writing nothing (no "ppp" follows). */
CHANGETOCON_API int changetocon_convert_file_to_buffers(const char* package, const changetocon_options* options,
                                                        changetocon_report** report);
CHANGETOCON_API int changetocon_convert_memory_to_buffers(const void* data, size_t size, const char* name,
                                                          const changetocon_options* options,
                                                          changetocon_report** report);
/* Writes every member under its own name, then the whole tar image as
 * "KnitCA1.tar", in `output_dir` (NULL: beside the package; from memory,
 * the current folder). */
CHANGETOCON_API int changetocon_unpack_file(const char* package, const char* output_dir,
                                            const changetocon_options* options, changetocon_report** report);
CHANGETOCON_API int changetocon_unpack_memory(const void* data, size_t size, const char* name,
                                              const char* output_dir, const changetocon_options* options,
                                              changetocon_report** report);
/* Into the report's buffers, writing nothing: each member under its name
 * (its parts joined by '/'), then "KnitCA1.tar". Names some volume refuses
 * are refused as by an unpack into a folder; a later member of a name
 * replaces the earlier one. */
CHANGETOCON_API int changetocon_unpack_file_to_buffers(const char* package, const changetocon_options* options,
                                                       changetocon_report** report);
CHANGETOCON_API int changetocon_unpack_memory_to_buffers(const void* data, size_t size, const char* name,
                                                         const changetocon_options* options,
                                                         changetocon_report** report);
/* Walks and converts the package, writing nothing: the report lists its members. */
CHANGETOCON_API int changetocon_list_file(const char* package, const changetocon_options* options,
                                          changetocon_report** report);
CHANGETOCON_API int changetocon_list_memory(const void* data, size_t size, const char* name,
                                            const changetocon_options* options, changetocon_report** report);

#ifdef _WIN32
CHANGETOCON_API int changetocon_convert_file_w(const wchar_t* package, const wchar_t* output_dir,
                                               const changetocon_options* options, changetocon_report** report);
CHANGETOCON_API int changetocon_convert_memory_w(const void* data, size_t size, const wchar_t* name,
                                                 const wchar_t* output_dir, const changetocon_options* options,
                                                 changetocon_report** report);
CHANGETOCON_API int changetocon_convert_file_to_buffers_w(const wchar_t* package, const changetocon_options* options,
                                                          changetocon_report** report);
CHANGETOCON_API int changetocon_unpack_file_w(const wchar_t* package, const wchar_t* output_dir,
                                              const changetocon_options* options, changetocon_report** report);
CHANGETOCON_API int changetocon_unpack_memory_w(const void* data, size_t size, const wchar_t* name,
                                                const wchar_t* output_dir, const changetocon_options* options,
                                                changetocon_report** report);
CHANGETOCON_API int changetocon_unpack_file_to_buffers_w(const wchar_t* package, const changetocon_options* options,
                                                         changetocon_report** report);
CHANGETOCON_API int changetocon_list_file_w(const wchar_t* package, const changetocon_options* options,
                                            changetocon_report** report);
#endif

/* ---- The report. Every accessor takes NULL or an index out of range and
 * then gives 0, "" or NULL as its comment says. */
CHANGETOCON_API void changetocon_report_free(changetocon_report* report);
/* The call's result code, as it returned it. */
CHANGETOCON_API int changetocon_report_result(const changetocon_report* report);

/* Errors: the first decided the result. The kind is -1 for no such error. */
CHANGETOCON_API size_t changetocon_report_error_count(const changetocon_report* report);
CHANGETOCON_API int changetocon_report_error_kind(const changetocon_report* report, size_t index);
/* Nonzero when the error's kind fills `field` (file and member always). */
CHANGETOCON_API int changetocon_report_error_has(const changetocon_report* report, size_t index,
                                                 changetocon_field field);
CHANGETOCON_API uint64_t changetocon_report_error_number(const changetocon_report* report, size_t index,
                                                         changetocon_field field);
/* Never NULL: "" for a field without text. */
CHANGETOCON_API const char* changetocon_report_error_text(const changetocon_report* report, size_t index,
                                                          changetocon_field field);

/* Warnings, in the order they arose. The kind is -1 for no such warning. */
CHANGETOCON_API size_t changetocon_report_warning_count(const changetocon_report* report);
CHANGETOCON_API int changetocon_report_warning_kind(const changetocon_report* report, size_t index);
/* Nonzero when the warning fills `field`: file and member always, the row when it names one. */
CHANGETOCON_API int changetocon_report_warning_has(const changetocon_report* report, size_t index,
                                                   changetocon_field field);
CHANGETOCON_API uint64_t changetocon_report_warning_number(const changetocon_report* report, size_t index,
                                                           changetocon_field field);
CHANGETOCON_API const char* changetocon_report_warning_text(const changetocon_report* report, size_t index,
                                                            changetocon_field field);

/* The files written, in order (UTF-8 paths); NULL past the end. */
CHANGETOCON_API size_t changetocon_report_written_count(const changetocon_report* report);
CHANGETOCON_API const char* changetocon_report_written(const changetocon_report* report, size_t index);

/* The outputs made in memory by the _to_buffers calls, in output order:
 * each a file name ("abc.con"; a member's name for an unpack) and its
 * bytes, freed with the report. NULL
 * past the end; `size` may be NULL. */
CHANGETOCON_API size_t changetocon_report_buffer_count(const changetocon_report* report);
CHANGETOCON_API const char* changetocon_report_buffer_name(const changetocon_report* report, size_t index);
CHANGETOCON_API const unsigned char* changetocon_report_buffer_data(const changetocon_report* report, size_t index,
                                                                    size_t* size);

/* The first package's members, in archive order (convert and list): the
 * name, its size, and the extension of the output it makes (".con"), NULL
 * when it makes none. */
CHANGETOCON_API size_t changetocon_report_member_count(const changetocon_report* report);
CHANGETOCON_API const char* changetocon_report_member_name(const changetocon_report* report, size_t index);
CHANGETOCON_API uint64_t changetocon_report_member_size(const changetocon_report* report, size_t index);
CHANGETOCON_API const char* changetocon_report_member_output(const changetocon_report* report, size_t index);

/* The kinds of member a conversion takes, each to an output of its own. */
typedef enum changetocon_member_kind {
  CHANGETOCON_MEMBER_ROW_TABLE = 0,      /* ".CNT" -> ".con" */
  CHANGETOCON_MEMBER_PATTERN_IMAGE = 1,  /* ".PAT" -> ".dat" */
  CHANGETOCON_MEMBER_YARN_CARRIERS = 2,  /* ".YAR" -> ".yar" */
  CHANGETOCON_MEMBER_ROW_PARAMETERS = 3, /* ".PRM" -> ".prm" */
  CHANGETOCON_MEMBER_SETTINGS = 4,       /* ".SET" -> ".set" */
  CHANGETOCON_MEMBER_CONTROL_TABLE = 5,  /* ".CTL" -> ".dst" */
  CHANGETOCON_MEMBER_PPP = 6,            /* ".ppp" -> ".ppp" */
  CHANGETOCON_MEMBER_STITCH_TABLE = 7,   /* "KNIT_DUMU_PARA.p" -> ".stp" */
  CHANGETOCON_MEMBER_SPEED_TABLE = 8,    /* "KNIT_SPEED_PARA.p" -> ".spd" */
} changetocon_member_kind;

/* A member's kind, -1 when the member is of none (ignored) or there is no
 * such member; the JSON report's name of a kind ("row table"), NULL for a
 * number that names no kind. */
CHANGETOCON_API int changetocon_report_member_kind(const changetocon_report* report, size_t index);
CHANGETOCON_API const char* changetocon_member_kind_name(int kind);

#ifdef __cplusplus
}
#endif

#endif /* CHANGETOCON_H */
