// libharu's functions that the report engine calls (the PDF output in render.cpp, the font widths
// of the layout in layout.cpp), as the library declares them, each taking the library's own at its
// first call. The platform library does not link libharu: loaded with every start, the library's
// own calls among its functions were looked up by the dynamic loader among all the libraries of
// the process (some 380 of them), and it stood in the search of every other library's symbols,
// for the reports that most openings of a screen never run. The library is loaded when the first
// report is laid out.
//
// These definitions are not exported (the visibility below), so that the library's own calls
// among its functions stay within it. A function of the library that the report engine starts to
// call needs its forwarding here: without it the platform library does not link.
#include "host/report/forwarding.h"

#pragma GCC visibility push(hidden)
#include <hpdf.h>

// Each forwarding takes the library's own function at its first call.
#define KVD_REAL(name)                                                                                                 \
    static auto* const forwarded =                                                                                     \
        report::LoadedFunction<decltype(::name)>(KVD_HPDF_LIBRARY, #name, "A biblioteca de PDF")

extern "C" {

HPDF_Doc HPDF_New(HPDF_Error_Handler user_error_fn, void* user_data)
{
    KVD_REAL(HPDF_New);
    return forwarded(user_error_fn, user_data);
}

void HPDF_Free(HPDF_Doc pdf)
{
    KVD_REAL(HPDF_Free);
    forwarded(pdf);
}

HPDF_STATUS HPDF_SetCompressionMode(HPDF_Doc pdf, HPDF_UINT mode)
{
    KVD_REAL(HPDF_SetCompressionMode);
    return forwarded(pdf, mode);
}

HPDF_STATUS HPDF_SetInfoAttr(HPDF_Doc pdf, HPDF_InfoType type, const char* value)
{
    KVD_REAL(HPDF_SetInfoAttr);
    return forwarded(pdf, type, value);
}

HPDF_STATUS HPDF_SetInfoDateAttr(HPDF_Doc pdf, HPDF_InfoType type, HPDF_Date value)
{
    KVD_REAL(HPDF_SetInfoDateAttr);
    return forwarded(pdf, type, value);
}

const char* HPDF_LoadTTFontFromFile(HPDF_Doc pdf, const char* file_name, HPDF_BOOL embedding)
{
    KVD_REAL(HPDF_LoadTTFontFromFile);
    return forwarded(pdf, file_name, embedding);
}

HPDF_Font HPDF_GetFont(HPDF_Doc pdf, const char* font_name, const char* encoding_name)
{
    KVD_REAL(HPDF_GetFont);
    return forwarded(pdf, font_name, encoding_name);
}

HPDF_TextWidth HPDF_Font_TextWidth(HPDF_Font font, const HPDF_BYTE* text, HPDF_UINT len)
{
    KVD_REAL(HPDF_Font_TextWidth);
    return forwarded(font, text, len);
}

HPDF_Page HPDF_AddPage(HPDF_Doc pdf)
{
    KVD_REAL(HPDF_AddPage);
    return forwarded(pdf);
}

HPDF_STATUS HPDF_Page_SetWidth(HPDF_Page page, HPDF_REAL value)
{
    KVD_REAL(HPDF_Page_SetWidth);
    return forwarded(page, value);
}

HPDF_STATUS HPDF_Page_SetHeight(HPDF_Page page, HPDF_REAL value)
{
    KVD_REAL(HPDF_Page_SetHeight);
    return forwarded(page, value);
}

const char* HPDF_Page_GetLocalFontName(HPDF_Page page, HPDF_Font font)
{
    KVD_REAL(HPDF_Page_GetLocalFontName);
    return forwarded(page, font);
}

HPDF_Stream HPDF_MemStream_New(HPDF_MMgr mmgr, HPDF_UINT buf_siz)
{
    KVD_REAL(HPDF_MemStream_New);
    return forwarded(mmgr, buf_siz);
}

HPDF_Stream HPDF_CallbackWriter_New(HPDF_MMgr mmgr, HPDF_Stream_Write_Func write_fn, void* data)
{
    KVD_REAL(HPDF_CallbackWriter_New);
    return forwarded(mmgr, write_fn, data);
}

HPDF_STATUS HPDF_Stream_Write(HPDF_Stream stream, const HPDF_BYTE* ptr, HPDF_UINT size)
{
    KVD_REAL(HPDF_Stream_Write);
    return forwarded(stream, ptr, size);
}

HPDF_STATUS HPDF_Stream_WriteStr(HPDF_Stream stream, const char* value)
{
    KVD_REAL(HPDF_Stream_WriteStr);
    return forwarded(stream, value);
}

void HPDF_Stream_Free(HPDF_Stream stream)
{
    KVD_REAL(HPDF_Stream_Free);
    forwarded(stream);
}

HPDF_STATUS HPDF_SaveToStream(HPDF_Doc pdf)
{
    KVD_REAL(HPDF_SaveToStream);
    return forwarded(pdf);
}

} // extern "C"

#pragma GCC visibility pop
