Attribute VB_Name = "zelquant"
' SPDX-License-Identifier: MIT
' zelquant for spreadsheet macros (Excel VBA, Office 2007 and later, 32- and
' 64-bit): the functions of zelquant.dll and zelquant_ext.dll, and wrappers
' that work as worksheet functions:
'
'   =ZQ_BSC(S, K, T, r, sigma)              Black-Scholes price of a call
'   =ZQ_BSP(S, K, T, r, sigma)              Black-Scholes price of a put
'   =ZQ_DELTA(S, K, T, r, sigma, [isPut])   dV/dS of the call (of the put if
'   =ZQ_GAMMA(...), =ZQ_VEGA(...),          isPut is TRUE); gamma d2V/dS2, vega
'   =ZQ_THETA(...), =ZQ_RHO(...)            dV/dsigma, theta -dV/dT (per year),
'                                           rho dV/dr: divide vega and rho by
'                                           100 for 1 %, theta by 365 per day
'   =ZQ_PDFN(x)                             standard normal density
'   =ZQ_CDFN(x)                             standard normal distribution
'   =ZQ_BSC_TESTSUM(S, K, T, r, sigma, n)   n prices at K and one at K + 1
'   =ZQ_IMPLIED_VOL(price, S, K, T, r)      the sigma at which bsc gives price
'   =ZQ_IMPLIED_VOL_REASON(price, S, K, T, r)  why it is #NUM!, if it is
'   =ZQ_BSC_RANGE(S, K, T, r, sigma)        whole ranges at once: also
'   =ZQ_BSP_RANGE, ZQ_DELTA_RANGE, ...      ZQ_GAMMA_RANGE, ZQ_VEGA_RANGE,
'   =ZQ_IMPLIED_VOL_RANGE(price, S, ...)    ZQ_THETA_RANGE and ZQ_RHO_RANGE
'
' A result that is not a number (NaN, or an infinity) shows as #NUM!; a
' cell of a range that holds no number gives #VALUE! in its place.
'
' Import this file (File > Import File in the VBA editor), then put the DLLs
' in folders next to the workbook:
'
'   win32\zelquant.dll, win32\zelquant_ext.dll   from zelquant-<version>-win32.zip,
'                                              for 32-bit Office
'   win64\zelquant.dll, win64\zelquant_ext.dll   from zelquant-<version>-win64.zip,
'                                              for 64-bit Office
'
' Both bitnesses have the same file names, so every Declare names those.
' Before the first call the wrappers load the ones for this Office by their
' full paths; Windows then resolves "zelquant.dll" and "zelquant_ext.dll" to
' the modules already loaded. If that folder is missing, or the workbook has
' no folder on disk (opened from OneDrive or SharePoint), the DLLs are looked
' for as Windows looks for any DLL (the PATH among others). If a cell shows
' #VALUE!, =ZQ_STATUS() says where the module looked.
'
' The 32-bit DLLs' functions are __stdcall, which is how 32-bit VBA calls a
' Declare; the 64-bit DLLs use the x64 convention, VBA's on 64-bit. A Double
' is a C double and a Long a 32-bit int, passed ByVal; an array is passed as
' its first element ByRef (the DLL reads n elements from there), its length
' as a LongPtr (a Long in VBA 6); the Greeks come back in a ZqGreeks.
Option Explicit

' The five Greeks of one option, as zelquant_greeks of zelquant_ext.h.
Private Type ZqGreeks
    delta As Double
    gamma As Double
    vega As Double
    theta As Double
    rho As Double
End Type

#If VBA7 Then
#If Win64 Then
' 64-bit Office: PtrSafe, pointer-sized handles are LongPtr (64 bits).
Private Declare PtrSafe Function pdfN Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function cdfN_simple Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function bsc Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare PtrSafe Function bsc_testsum Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Double
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As LongPtr) As LongPtr
Private Const ZQ_DLL_FOLDER As String = "win64"
#Else
' 32-bit Office 2010 and later: PtrSafe is accepted, LongPtr is 32 bits.
Private Declare PtrSafe Function pdfN Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function cdfN_simple Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function bsc Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare PtrSafe Function bsc_testsum Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Double
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As LongPtr) As LongPtr
Private Const ZQ_DLL_FOLDER As String = "win32"
#End If
#Else
' Office 2007 (VBA 6, always 32-bit).
Private Declare Function pdfN Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare Function cdfN_simple Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare Function bsc Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare Function bsc_testsum Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Double
Private Declare Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As Long) As Long
Private Const ZQ_DLL_FOLDER As String = "win32"
#End If

' zelquant_ext.dll: the same Declares on 32- and 64-bit VBA 7 (a LongPtr has the size of a
' pointer on both); a Long for the length on VBA 6.
#If VBA7 Then
Private Declare PtrSafe Function bsp Lib "zelquant_ext.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare PtrSafe Sub bsc_greeks Lib "zelquant_ext.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByRef out As ZqGreeks)
Private Declare PtrSafe Sub bsp_greeks Lib "zelquant_ext.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByRef out As ZqGreeks)
Private Declare PtrSafe Function implied_vol Lib "zelquant_ext.dll" (ByVal price As Double, _
    ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, ByRef why As Long) As Double
Private Declare PtrSafe Function bsc_array Lib "zelquant_ext.dll" (ByRef S As Double, ByRef K As Double, _
    ByRef T As Double, ByRef r As Double, ByRef sigma As Double, ByRef out As Double, ByVal n As LongPtr) As Long
Private Declare PtrSafe Function bsp_array Lib "zelquant_ext.dll" (ByRef S As Double, ByRef K As Double, _
    ByRef T As Double, ByRef r As Double, ByRef sigma As Double, ByRef out As Double, ByVal n As LongPtr) As Long
Private Declare PtrSafe Function bsc_greeks_array Lib "zelquant_ext.dll" (ByRef S As Double, _
    ByRef K As Double, ByRef T As Double, ByRef r As Double, ByRef sigma As Double, _
    ByRef delta As Double, ByRef gamma As Double, ByRef vega As Double, ByRef theta As Double, _
    ByRef rho As Double, ByVal n As LongPtr) As Long
Private Declare PtrSafe Function bsp_greeks_array Lib "zelquant_ext.dll" (ByRef S As Double, _
    ByRef K As Double, ByRef T As Double, ByRef r As Double, ByRef sigma As Double, _
    ByRef delta As Double, ByRef gamma As Double, ByRef vega As Double, ByRef theta As Double, _
    ByRef rho As Double, ByVal n As LongPtr) As Long
Private Declare PtrSafe Function implied_vol_array Lib "zelquant_ext.dll" (ByRef price As Double, _
    ByRef S As Double, ByRef K As Double, ByRef T As Double, ByRef r As Double, ByRef sigma As Double, _
    ByRef why As Long, ByVal n As LongPtr) As Long
#Else
Private Declare Function bsp Lib "zelquant_ext.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare Sub bsc_greeks Lib "zelquant_ext.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByRef out As ZqGreeks)
Private Declare Sub bsp_greeks Lib "zelquant_ext.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByRef out As ZqGreeks)
Private Declare Function implied_vol Lib "zelquant_ext.dll" (ByVal price As Double, _
    ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, ByRef why As Long) As Double
Private Declare Function bsc_array Lib "zelquant_ext.dll" (ByRef S As Double, ByRef K As Double, _
    ByRef T As Double, ByRef r As Double, ByRef sigma As Double, ByRef out As Double, ByVal n As Long) As Long
Private Declare Function bsp_array Lib "zelquant_ext.dll" (ByRef S As Double, ByRef K As Double, _
    ByRef T As Double, ByRef r As Double, ByRef sigma As Double, ByRef out As Double, ByVal n As Long) As Long
Private Declare Function bsc_greeks_array Lib "zelquant_ext.dll" (ByRef S As Double, _
    ByRef K As Double, ByRef T As Double, ByRef r As Double, ByRef sigma As Double, _
    ByRef delta As Double, ByRef gamma As Double, ByRef vega As Double, ByRef theta As Double, _
    ByRef rho As Double, ByVal n As Long) As Long
Private Declare Function bsp_greeks_array Lib "zelquant_ext.dll" (ByRef S As Double, _
    ByRef K As Double, ByRef T As Double, ByRef r As Double, ByRef sigma As Double, _
    ByRef delta As Double, ByRef gamma As Double, ByRef vega As Double, ByRef theta As Double, _
    ByRef rho As Double, ByVal n As Long) As Long
Private Declare Function implied_vol_array Lib "zelquant_ext.dll" (ByRef price As Double, _
    ByRef S As Double, ByRef K As Double, ByRef T As Double, ByRef r As Double, ByRef sigma As Double, _
    ByRef why As Long, ByVal n As Long) As Long
#End If

Private zqLoaded As Boolean
Private zqStatus As String

' What OverRanges prices.
Private Const FN_PRICE As Long = 1
Private Const FN_GREEKS As Long = 2
Private Const FN_IMPLIED_VOL As Long = 3

' A Double seen as its two 32-bit halves (IsNotFinite).
Private Type DoubleBits
    value As Double
End Type

Private Type WordBits
    low As Long
    high As Long
End Type

' Loads zelquant.dll and zelquant_ext.dll once, before the first call: from
' <workbook folder>\win32 or \win64 if they are there, else by name as
' Windows looks for any DLL (the program's folder, the PATH, ...). Call it
' yourself to load from elsewhere: ZelquantLoad "C:\zq\win64". =ZQ_STATUS()
' tells where it looked.
Public Sub ZelquantLoad(Optional ByVal folder As String = "")
    Dim said As String
    If Len(folder) = 0 Then
        folder = WorkbookFolder()
        If Len(folder) > 0 Then folder = folder & "\" & ZQ_DLL_FOLDER
    End If
    If Len(folder) > 0 Then
        If Right$(folder, 1) = "\" Then folder = Left$(folder, Len(folder) - 1)
    End If
    ' Not marked loaded unless both are: the next call looks again.
    zqLoaded = LoadOne(folder, "zelquant.dll", said)
    zqStatus = said
    If LoadOne(folder, "zelquant_ext.dll", said) Then
        zqStatus = zqStatus & "; " & said
    Else
        zqStatus = zqStatus & "; " & said
        zqLoaded = False
    End If
End Sub

' Loads the DLL name from folder (if given and it is there), else by name;
' said tells where from, or where it looked.
Private Function LoadOne(ByVal folder As String, ByVal name As String, ByRef said As String) As Boolean
    Dim path As String
    Dim looked As String
    If Len(folder) > 0 Then
        path = folder & "\" & name
        If FileExists(path) Then
            If LoadLibraryW(StrPtr(path)) <> 0 Then
                said = name & " loaded from " & path
                LoadOne = True
                Exit Function
            End If
            looked = path & " (present, but Windows cannot load it: a DLL of the other bitness?); "
        Else
            looked = path & " (not there); "
        End If
    Else
        looked = "no folder: the workbook is not in a folder on disk (Path """ & ThisWorkbook.Path & """); "
    End If
    If LoadLibraryW(StrPtr(name)) <> 0 Then
        said = name & " loaded from the DLL search path (after " & looked & ")"
        LoadOne = True
    Else
        said = name & " not found: looked in " & looked & _
               "then by name in the program's folder, the system folders and the PATH"
    End If
End Function

' Where the loader looked, and what it found.
Public Function ZQ_STATUS() As String
    EnsureLoaded
    ZQ_STATUS = zqStatus
End Function

' The workbook's folder on disk, or "" for a workbook that has none: a new
' workbook, or one opened from a web address (OneDrive, SharePoint), whose
' Path is a URL that Dir and GetAttr cannot take.
Private Function WorkbookFolder() As String
    Dim p As String
    p = ThisWorkbook.Path
    If InStr(p, "://") > 0 Then Exit Function
    WorkbookFolder = p
End Function

Private Function FileExists(ByVal path As String) As Boolean
    On Error GoTo NotThere
    FileExists = (GetAttr(path) And vbDirectory) = 0
NotThere:
End Function

Private Sub EnsureLoaded()
    If Not zqLoaded Then ZelquantLoad
End Sub

' The worksheet functions: a number, #NUM! for a NaN or an infinity, or #VALUE!
' if a DLL cannot be called.

Public Function ZQ_PDFN(ByVal x As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_PDFN = CellValue(pdfN(x))
    Exit Function
Failed:
    ZQ_PDFN = CVErr(2015)
End Function

Public Function ZQ_CDFN(ByVal x As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_CDFN = CellValue(cdfN_simple(x))
    Exit Function
Failed:
    ZQ_CDFN = CVErr(2015)
End Function

Public Function ZQ_BSC(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSC = CellValue(bsc(S, K, T, r, sigma))
    Exit Function
Failed:
    ZQ_BSC = CVErr(2015)
End Function

Public Function ZQ_BSC_TESTSUM(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                               ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSC_TESTSUM = CellValue(bsc_testsum(S, K, T, r, sigma, n))
    Exit Function
Failed:
    ZQ_BSC_TESTSUM = CVErr(2015)
End Function

Public Function ZQ_BSP(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSP = CellValue(bsp(S, K, T, r, sigma))
    Exit Function
Failed:
    ZQ_BSP = CVErr(2015)
End Function

' The Greeks: derivatives of the price this library computes, of the call,
' or of the put where isPut is TRUE. Vega and rho per unit of sigma and r (a
' move of 1 % is a hundredth of them), theta per unit of T as time passes
' (with T in years, theta / 365 a day).

Public Function ZQ_DELTA(ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, _
                         ByVal sigma As Double, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_DELTA = Greek(0, S, K, T, r, sigma, isPut)
End Function

Public Function ZQ_GAMMA(ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, _
                         ByVal sigma As Double, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_GAMMA = Greek(1, S, K, T, r, sigma, isPut)
End Function

Public Function ZQ_VEGA(ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, _
                        ByVal sigma As Double, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_VEGA = Greek(2, S, K, T, r, sigma, isPut)
End Function

Public Function ZQ_THETA(ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, _
                         ByVal sigma As Double, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_THETA = Greek(3, S, K, T, r, sigma, isPut)
End Function

Public Function ZQ_RHO(ByVal S As Double, ByVal K As Double, ByVal T As Double, ByVal r As Double, _
                       ByVal sigma As Double, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_RHO = Greek(4, S, K, T, r, sigma, isPut)
End Function

' which: 0 delta, 1 gamma, 2 vega, 3 theta, 4 rho.
Private Function Greek(ByVal which As Long, ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double, ByVal isPut As Boolean) As Variant
    Dim g As ZqGreeks
    On Error GoTo Failed
    EnsureLoaded
    If isPut Then
        bsp_greeks S, K, T, r, sigma, g
    Else
        bsc_greeks S, K, T, r, sigma, g
    End If
    Select Case which
        Case 0: Greek = CellValue(g.delta)
        Case 1: Greek = CellValue(g.gamma)
        Case 2: Greek = CellValue(g.vega)
        Case 3: Greek = CellValue(g.theta)
        Case Else: Greek = CellValue(g.rho)
    End Select
    Exit Function
Failed:
    Greek = CVErr(2015)
End Function

' ---------------------------------------------------------------------------
' Results in cells. Excel stores no NaN and no infinity: such a result is
' given as the error #NUM!, which formulas that use the cell pass on.

' True for NaN and the infinities: all exponent bits set. Comparisons cannot
' tell a NaN reliably in VBA, its bits can.
Private Function IsNotFinite(ByVal x As Double) As Boolean
    Dim d As DoubleBits
    Dim w As WordBits
    d.value = x
    LSet w = d
    IsNotFinite = (w.high And &H7FF00000) = &H7FF00000
End Function

Private Function CellValue(ByVal x As Double) As Variant
    If IsNotFinite(x) Then
        CellValue = CVErr(2036)  ' #NUM!
    Else
        CellValue = x
    End If
End Function

' ---------------------------------------------------------------------------
' Implied volatility: the sigma at which the DLL's bsc gives the price
' (zelquant_ext.dll's implied_vol), so that
' =ZQ_BSC(S, K, T, r, ZQ_IMPLIED_VOL(price, S, K, T, r)) is the price again,
' to within bsc's own rounding steps. 0 at the intrinsic value
' max(S - K e^(-rT), 0); #NUM! where no sigma gives the price, and
' =ZQ_IMPLIED_VOL_REASON(...) says why.

Public Function ZQ_IMPLIED_VOL(ByVal price As Double, ByVal S As Double, ByVal K As Double, _
                               ByVal T As Double, ByVal r As Double) As Variant
    On Error GoTo Failed
    Dim why As Long
    Dim sigma As Double
    EnsureLoaded
    sigma = implied_vol(price, S, K, T, r, why)
    If why = 0 Then ZQ_IMPLIED_VOL = sigma Else ZQ_IMPLIED_VOL = CVErr(2036)
    Exit Function
Failed:
    ZQ_IMPLIED_VOL = CVErr(2015)
End Function

Public Function ZQ_IMPLIED_VOL_REASON(ByVal price As Double, ByVal S As Double, ByVal K As Double, _
                                      ByVal T As Double, ByVal r As Double) As String
    Dim why As Long
    On Error GoTo Failed
    EnsureLoaded
    implied_vol price, S, K, T, r, why
    ZQ_IMPLIED_VOL_REASON = Reason(why)
    Exit Function
Failed:
    ZQ_IMPLIED_VOL_REASON = "zelquant_ext.dll cannot be called: " & zqStatus
End Function

' The words for each reason code of implied_vol (ZELQUANT_IV_* of zelquant_ext.h).
Private Function Reason(ByVal why As Long) As String
    Select Case why
        Case 0: Reason = "found"
        Case 1: Reason = "an argument is not a number"
        Case 2: Reason = "S, K or T not positive and finite, or r or the price not finite"
        Case 3: Reason = "the price is below the intrinsic value max(S - K*exp(-r*T), 0)"
        Case 4: Reason = "the price is at or above S"
        Case Else: Reason = "bsc gives no finite price at or above it (K*exp(-r*T) overflows)"
    End Select
End Function

' ---------------------------------------------------------------------------
' Whole ranges at once. Each argument is a number, a cell, or a range; the
' ranges must have one shape, and a number or a single cell is used for every
' element. The result is an array of that shape: Excel 365 spills it into the
' cells below and to the right of the formula; in earlier Excel select the
' cells it fills, type the formula and press Ctrl+Shift+Enter. A cell that
' holds no number gives #VALUE! in its place (an error in it is passed on);
' ranges of different shapes give one #VALUE!. The whole range is priced by
' one call of the DLL's array function.
'
'   =ZQ_BSC_RANGE(A2:A1000, B2:B1000, C2:C1000, 0.05, E2:E1000)
'   =ZQ_DELTA_RANGE(A2:A1000, B2:B1000, C2:C1000, 0.05, E2:E1000, TRUE)
'   =ZQ_IMPLIED_VOL_RANGE(F2:F1000, A2:A1000, B2:B1000, C2:C1000, 0.05)

Public Function ZQ_BSC_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, _
                             ByVal r As Variant, ByVal sigma As Variant) As Variant
    ZQ_BSC_RANGE = OverRanges(FN_PRICE, 0, False, S, K, T, r, sigma)
End Function

Public Function ZQ_BSP_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, _
                             ByVal r As Variant, ByVal sigma As Variant) As Variant
    ZQ_BSP_RANGE = OverRanges(FN_PRICE, 0, True, S, K, T, r, sigma)
End Function

Public Function ZQ_DELTA_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, ByVal r As Variant, _
                               ByVal sigma As Variant, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_DELTA_RANGE = OverRanges(FN_GREEKS, 0, isPut, S, K, T, r, sigma)
End Function

Public Function ZQ_GAMMA_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, ByVal r As Variant, _
                               ByVal sigma As Variant, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_GAMMA_RANGE = OverRanges(FN_GREEKS, 1, isPut, S, K, T, r, sigma)
End Function

Public Function ZQ_VEGA_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, ByVal r As Variant, _
                              ByVal sigma As Variant, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_VEGA_RANGE = OverRanges(FN_GREEKS, 2, isPut, S, K, T, r, sigma)
End Function

Public Function ZQ_THETA_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, ByVal r As Variant, _
                               ByVal sigma As Variant, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_THETA_RANGE = OverRanges(FN_GREEKS, 3, isPut, S, K, T, r, sigma)
End Function

Public Function ZQ_RHO_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, ByVal r As Variant, _
                             ByVal sigma As Variant, Optional ByVal isPut As Boolean = False) As Variant
    ZQ_RHO_RANGE = OverRanges(FN_GREEKS, 4, isPut, S, K, T, r, sigma)
End Function

Public Function ZQ_IMPLIED_VOL_RANGE(ByVal price As Variant, ByVal S As Variant, ByVal K As Variant, _
                                     ByVal T As Variant, ByVal r As Variant) As Variant
    ZQ_IMPLIED_VOL_RANGE = OverRanges(FN_IMPLIED_VOL, 0, False, price, S, K, T, r)
End Function

' fn: FN_PRICE, FN_GREEKS (column: 0 delta ... 4 rho) or FN_IMPLIED_VOL, of
' the call or the put; a0 to a4 its five arguments, each turned into a grid
' once (five variables, not an array of arrays, which not every Basic
' takes). Element e of the grid is row x(e, 0 To 4) of the arguments and
' y(e, column) of the results: VBA keeps a column of a 2-D array in one
' piece, as the DLL reads and writes it.
Private Function OverRanges(ByVal fn As Long, ByVal column As Long, ByVal isPut As Boolean, _
                            ByVal a0 As Variant, ByVal a1 As Variant, ByVal a2 As Variant, _
                            ByVal a3 As Variant, ByVal a4 As Variant) As Variant
    Dim x() As Double, y() As Double, why() As Long, bad() As Variant
    Dim nRows As Long, nCols As Long, i As Long, j As Long, k As Long, e As Long
    Dim cell As Variant, out() As Variant
    On Error GoTo Failed
    EnsureLoaded
    a0 = AsGrid(a0): a1 = AsGrid(a1): a2 = AsGrid(a2): a3 = AsGrid(a3): a4 = AsGrid(a4)
    nRows = 1: nCols = 1
    If Not (FitShape(a0, nRows, nCols) And FitShape(a1, nRows, nCols) And FitShape(a2, nRows, nCols) _
            And FitShape(a3, nRows, nCols) And FitShape(a4, nRows, nCols)) Then
        OverRanges = CVErr(2015)
        Exit Function
    End If
    ReDim x(1 To nRows * nCols, 0 To 4)
    ReDim y(1 To nRows * nCols, 0 To 4)
    ReDim why(1 To nRows * nCols)
    ReDim bad(1 To nRows * nCols)
    For i = 1 To nRows
        For j = 1 To nCols
            e = (i - 1) * nCols + j
            For k = 0 To 4
                Select Case k
                    Case 0: cell = Pick(a0, i, j)
                    Case 1: cell = Pick(a1, i, j)
                    Case 2: cell = Pick(a2, i, j)
                    Case 3: cell = Pick(a3, i, j)
                    Case Else: cell = Pick(a4, i, j)
                End Select
                Select Case VarType(cell)
                    Case vbDouble, vbSingle, vbInteger, vbLong, vbCurrency, vbDecimal, vbByte
                        x(e, k) = CDbl(cell)
                    Case vbError
                        If IsEmpty(bad(e)) Then bad(e) = cell
                    Case Else
                        If IsEmpty(bad(e)) Then bad(e) = CVErr(2015)
                End Select
            Next k
        Next j
    Next i
    If CallArrays(fn, isPut, x, y, why, nRows * nCols) <> 0 Then
        OverRanges = CVErr(2015)
        Exit Function
    End If
    ReDim out(1 To nRows, 1 To nCols)
    For i = 1 To nRows
        For j = 1 To nCols
            e = (i - 1) * nCols + j
            If Not IsEmpty(bad(e)) Then
                out(i, j) = bad(e)
            ElseIf fn = FN_IMPLIED_VOL And why(e) <> 0 Then
                out(i, j) = CVErr(2036)
            Else
                out(i, j) = CellValue(y(e, column))
            End If
        Next j
    Next i
    OverRanges = out
    Exit Function
Failed:
    OverRanges = CVErr(2015)
End Function

' One call of the DLL's array function over the n rows of x into y (and why),
' each array passed as its first element. 0, or the DLL's -1 for an argument
' it refused.
Private Function CallArrays(ByVal fn As Long, ByVal isPut As Boolean, ByRef x() As Double, _
                            ByRef y() As Double, ByRef why() As Long, ByVal n As Long) As Long
    If fn = FN_IMPLIED_VOL Then
        CallArrays = implied_vol_array(x(1, 0), x(1, 1), x(1, 2), x(1, 3), x(1, 4), y(1, 0), why(1), n)
    ElseIf fn = FN_PRICE And isPut Then
        CallArrays = bsp_array(x(1, 0), x(1, 1), x(1, 2), x(1, 3), x(1, 4), y(1, 0), n)
    ElseIf fn = FN_PRICE Then
        CallArrays = bsc_array(x(1, 0), x(1, 1), x(1, 2), x(1, 3), x(1, 4), y(1, 0), n)
    ElseIf isPut Then
        CallArrays = bsp_greeks_array(x(1, 0), x(1, 1), x(1, 2), x(1, 3), x(1, 4), _
                                      y(1, 0), y(1, 1), y(1, 2), y(1, 3), y(1, 4), n)
    Else
        CallArrays = bsc_greeks_array(x(1, 0), x(1, 1), x(1, 2), x(1, 3), x(1, 4), _
                                      y(1, 0), y(1, 1), y(1, 2), y(1, 3), y(1, 4), n)
    End If
End Function

' Takes the shape of grid g where it has more than one element: False if an
' earlier argument had another.
Private Function FitShape(ByRef g As Variant, ByRef nRows As Long, ByRef nCols As Long) As Boolean
    FitShape = True
    If Not IsArray(g) Then Exit Function
    If UBound(g, 1) * UBound(g, 2) = 1 Then Exit Function
    If nRows * nCols > 1 And (UBound(g, 1) <> nRows Or UBound(g, 2) <> nCols) Then
        FitShape = False
    Else
        nRows = UBound(g, 1): nCols = UBound(g, 2)
    End If
End Function

' Element (i, j) of a grid of AsGrid, the one element of a 1 x 1 grid, or a
' value that is no grid. ByRef: the grid is not copied.
Private Function Pick(ByRef g As Variant, ByVal i As Long, ByVal j As Long) As Variant
    If Not IsArray(g) Then
        Pick = g
    ElseIf UBound(g, 1) * UBound(g, 2) > 1 Then
        Pick = g(i, j)
    Else
        Pick = g(1, 1)
    End If
End Function

' A range's values as a 2-D array (1-based), a 1-D array constant ({1,2,3})
' as one row, anything else as it is.
Private Function AsGrid(ByVal a As Variant) As Variant
    Dim g() As Variant
    Dim i As Long
    If IsObject(a) Then
        If TypeName(a) = "Range" Then a = a.Value2
    End If
    If Not IsArray(a) Then
        AsGrid = a
        Exit Function
    End If
    On Error GoTo OneDimension
    i = UBound(a, 2)
    On Error GoTo 0
    If LBound(a, 1) = 1 And LBound(a, 2) = 1 Then
        AsGrid = a
        Exit Function
    End If
    ReDim g(1 To UBound(a, 1) - LBound(a, 1) + 1, 1 To UBound(a, 2) - LBound(a, 2) + 1)
    Dim r As Long, c As Long
    For r = 1 To UBound(g, 1)
        For c = 1 To UBound(g, 2)
            g(r, c) = a(LBound(a, 1) + r - 1, LBound(a, 2) + c - 1)
        Next c
    Next r
    AsGrid = g
    Exit Function
OneDimension:
    ReDim g(1 To 1, 1 To UBound(a) - LBound(a) + 1)
    For i = 1 To UBound(g, 2)
        g(1, i) = a(LBound(a) + i - 1)
    Next i
    AsGrid = g
End Function
