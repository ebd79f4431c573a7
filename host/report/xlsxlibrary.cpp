// libxlsxwriter's functions that the XLSX output calls (xlsx.cpp), as the library declares them,
// each taking the library's own at its first call. The platform library does not link
// libxlsxwriter: it brings OpenSSL's crypto library and minizip, whose loading and relocation
// were more than a millisecond of every start of the application and of its tools, for an output
// that most sessions never use. The library is loaded when the first workbook is written.
//
// These definitions are not exported (the visibility below), so that the library's own calls
// among its functions stay within it. A function of the library that the XLSX output starts to
// call needs its forwarding here: without it the platform library does not link.
#include "host/report/forwarding.h"

#pragma GCC visibility push(hidden)
#include <xlsxwriter.h>

// Each forwarding takes the library's own function at its first call.
#define KVD_REAL(name)                                                                                                 \
    static auto* const forwarded =                                                                                     \
        report::LoadedFunction<decltype(::name)>(KVD_XLSXWRITER_LIBRARY, #name, "A biblioteca das planilhas XLSX")

extern "C" {

lxw_workbook* workbook_new_opt(const char* filename, lxw_workbook_options* options)
{
    KVD_REAL(workbook_new_opt);
    return forwarded(filename, options);
}

lxw_error workbook_close(lxw_workbook* workbook)
{
    KVD_REAL(workbook_close);
    return forwarded(workbook);
}

lxw_format* workbook_add_format(lxw_workbook* workbook)
{
    KVD_REAL(workbook_add_format);
    return forwarded(workbook);
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname)
{
    KVD_REAL(workbook_add_worksheet);
    return forwarded(workbook, sheetname);
}

void format_set_bold(lxw_format* format)
{
    KVD_REAL(format_set_bold);
    forwarded(format);
}

void format_set_num_format(lxw_format* format, const char* num_format)
{
    KVD_REAL(format_set_num_format);
    forwarded(format, num_format);
}

void worksheet_activate(lxw_worksheet* worksheet)
{
    KVD_REAL(worksheet_activate);
    forwarded(worksheet);
}

lxw_error worksheet_autofilter(lxw_worksheet* worksheet, lxw_row_t first_row, lxw_col_t first_col, lxw_row_t last_row,
                               lxw_col_t last_col)
{
    KVD_REAL(worksheet_autofilter);
    return forwarded(worksheet, first_row, first_col, last_row, last_col);
}

void worksheet_freeze_panes(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col)
{
    KVD_REAL(worksheet_freeze_panes);
    forwarded(worksheet, row, col);
}

lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format* format)
{
    KVD_REAL(worksheet_set_column);
    return forwarded(worksheet, first_col, last_col, width, format);
}

lxw_error worksheet_write_datetime(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime* datetime,
                                   lxw_format* format)
{
    KVD_REAL(worksheet_write_datetime);
    return forwarded(worksheet, row, col, datetime, format);
}

lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format* format)
{
    KVD_REAL(worksheet_write_number);
    return forwarded(worksheet, row, col, number, format);
}

lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                                 lxw_format* format)
{
    KVD_REAL(worksheet_write_string);
    return forwarded(worksheet, row, col, string, format);
}

char* lxw_strerror(lxw_error error_num)
{
    KVD_REAL(lxw_strerror);
    return forwarded(error_num);
}

} // extern "C"

#pragma GCC visibility pop
