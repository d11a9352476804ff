#pragma once
// The month calendar: a window of the "SysMonthCal32" class showing one month
// page (with the neighbouring months' days around it) over Qt's calendar
// widget. Dates in and out are local calendar dates (SYSTEMTIME, the time of
// day ignored on input and 0 on output).
//
// The user changes the selection by clicking a day or with the arrow, page
// and Home/End keys, and the page with the two arrow buttons of the title
// bar; each such change of the selection sends WM_NOTIFY/MCN_SELCHANGE (an
// NMSELCHANGE whose start and end are the new date) to the parent, reflected
// to the control's own object first. Changes made by messages notify nobody.
//
// With MCS_DAYSTATE the control asks its parent which days to draw bold with
// WM_NOTIFY/MCN_GETDAYSTATE (an NMDAYSTATE) whenever the months shown change,
// and once after it is created: always after the message that changed them
// has returned. It asks for three months from the first of the month before
// the page, and the answer (`prgDayState`, one mask per month, bit d - 1 for
// day d) must stay valid until the notification has returned; no answer (a
// null `prgDayState`) draws no day bold.
#include "CWnd.h"
#include "platform/time/OleDate.h"

inline constexpr const char16_t* MONTHCAL_CLASS = WC_MONTHCAL;

// Styles.
inline constexpr DWORD MCS_DAYSTATE = 0x0001;

// Messages.
inline constexpr UINT MCM_FIRST = 0x1000;
// lParam a SYSTEMTIME* that receives the selected date; TRUE.
inline constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;
// lParam a SYSTEMTIME*: selects the date and shows its month; FALSE for a date
// that does not exist or lies outside the range.
inline constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;
// lParam a RECT* that receives the smallest size that shows a whole month;
// TRUE.
inline constexpr UINT MCM_GETMINREQRECT = MCM_FIRST + 9;
// wParam GDTR_MIN and/or GDTR_MAX, lParam a SYSTEMTIME[2] (minimum, maximum);
// a limit whose flag is missing is removed. A selection outside the new range
// moves to its nearest end. FALSE for a date that does not exist.
inline constexpr UINT MCM_SETRANGE = MCM_FIRST + 18;
inline constexpr WPARAM GDTR_MIN = 0x0001;
inline constexpr WPARAM GDTR_MAX = 0x0002;
// The layer's own: lParam a locale name (a null-terminated const char16_t*,
// "de_DE" or "ja-JP") whose month and weekday names the calendar shows from
// then on; TRUE. Windows takes them from the
// user's locale; here the program gives the one of its own language, as the
// system may have no locales besides C and Qt carries the data itself.
inline constexpr UINT MCM_SETLOCALENAME = MCM_FIRST + 0x80;

// Notifications (WM_NOTIFY codes).
inline constexpr UINT MCN_SELCHANGE = 0U - 749U;
inline constexpr UINT MCN_GETDAYSTATE = 0U - 747U;

using MONTHDAYSTATE = DWORD;
using LPMONTHDAYSTATE = MONTHDAYSTATE*;

struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
using LPNMSELCHANGE = NMSELCHANGE*;

struct NMDAYSTATE {
    NMHDR nmhdr;
    SYSTEMTIME stStart;  // the first day of the first month asked for
    int cDayState = 0;   // the number of months asked for
    LPMONTHDAYSTATE prgDayState = nullptr;
};
using LPNMDAYSTATE = NMDAYSTATE*;

class CMonthCalCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(MONTHCAL_CLASS, u"", style, rect, parent, id);
    }
    using CWnd::Create;

    BOOL GetMinReqRect(RECT* rect) const { return static_cast<BOOL>(send(MCM_GETMINREQRECT, 0, rect)); }
    BOOL GetCurSel(SYSTEMTIME* date) const { return static_cast<BOOL>(send(MCM_GETCURSEL, 0, date)); }
    BOOL SetCurSel(const SYSTEMTIME* date) { return static_cast<BOOL>(send(MCM_SETCURSEL, 0, date)); }
    BOOL SetLocaleName(const CString& name) {
        return static_cast<BOOL>(send(MCM_SETLOCALENAME, 0, static_cast<LPCWSTR>(name)));
    }
    BOOL SetRange(const SYSTEMTIME* minimum, const SYSTEMTIME* maximum) {
        SYSTEMTIME range[2];
        WPARAM flags = 0;
        if (minimum) {
            range[0] = *minimum;
            flags |= GDTR_MIN;
        }
        if (maximum) {
            range[1] = *maximum;
            flags |= GDTR_MAX;
        }
        return static_cast<BOOL>(send(MCM_SETRANGE, flags, range));
    }

private:
    template <class T>
    LRESULT send(UINT message, WPARAM wParam, T* lParam) const {
        return SendMessage(message, wParam, reinterpret_cast<LPARAM>(lParam));
    }
};
