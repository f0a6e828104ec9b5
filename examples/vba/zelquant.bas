Attribute VB_Name = "zelquant"
' SPDX-License-Identifier: MIT
' zelquant for spreadsheet macros (Excel VBA, Office 2007 and later, 32- and
' 64-bit): the four functions of zelquant.dll, and wrappers that work as
' worksheet functions:
'
'   =ZQ_BSC(S, K, T, r, sigma)              Black-Scholes price of a call
'   =ZQ_PDFN(x)                             standard normal density
'   =ZQ_CDFN(x)                             standard normal distribution
'   =ZQ_BSC_TESTSUM(S, K, T, r, sigma, n)   n prices at K and one at K + 1
'   =ZQ_IMPLIED_VOL(price, S, K, T, r)      the sigma at which bsc gives price
'   =ZQ_IMPLIED_VOL_REASON(price, S, K, T, r)  why it is #NUM!, if it is
'   =ZQ_BSC_RANGE(S, K, T, r, sigma)        prices of whole ranges at once
'   =ZQ_IMPLIED_VOL_RANGE(price, S, K, T, r)  implied volatilities likewise
'
' A result that is not a number (NaN, or an infinity) shows as #NUM!; a
' cell of a range that holds no number gives #VALUE! in its place.
'
' Import this file (File > Import File in the VBA editor), then put the DLLs
' in folders next to the workbook:
'
'   win32\zelquant.dll   from zelquant-<version>-win32.zip, for 32-bit Office
'   win64\zelquant.dll   from zelquant-<version>-win64.zip, for 64-bit Office
'
' Both files are named zelquant.dll, so every Declare names that. Before the
' first call the wrappers load the one for this Office by its full path;
' Windows then resolves "zelquant.dll" to the module already loaded. If that
' folder is missing, or the workbook has no folder on disk (opened from
' OneDrive or SharePoint), zelquant.dll is looked for as Windows looks for any
' DLL (the PATH among others). If a cell shows #VALUE!, =ZQ_STATUS() says
' where the module looked.
'
' The 32-bit DLL's functions are __stdcall, which is how 32-bit VBA calls a
' Declare; the 64-bit DLL uses the x64 convention, VBA's on 64-bit. A Double is
' a C double and a Long a 32-bit int, both passed ByVal.
Option Explicit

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

Private zqLoaded As Boolean
Private zqStatus As String

' A Double seen as its two 32-bit halves (IsNotFinite).
Private Type DoubleBits
    value As Double
End Type

Private Type WordBits
    low As Long
    high As Long
End Type

' Loads zelquant.dll once, before the first call: from <workbook folder>\win32
' or \win64 if it is there, else by name as Windows looks for any DLL (the
' program's folder, the PATH, ...). Call it yourself to load from elsewhere:
' ZelquantLoad "C:\zq\win64". =ZQ_STATUS() tells where it looked.
Public Sub ZelquantLoad(Optional ByVal folder As String = "")
    Dim path As String
    Dim looked As String
    If Len(folder) = 0 Then
        folder = WorkbookFolder()
        If Len(folder) > 0 Then folder = folder & "\" & ZQ_DLL_FOLDER
    End If
    If Len(folder) > 0 Then
        If Right$(folder, 1) = "\" Then folder = Left$(folder, Len(folder) - 1)
        path = folder & "\zelquant.dll"
        If FileExists(path) Then
            If LoadLibraryW(StrPtr(path)) <> 0 Then
                zqStatus = "zelquant.dll loaded from " & path
                zqLoaded = True
                Exit Sub
            End If
            looked = path & " (present, but Windows cannot load it: a DLL of the other bitness?); "
        Else
            looked = path & " (not there); "
        End If
    Else
        looked = "no folder: the workbook is not in a folder on disk (Path """ & ThisWorkbook.Path & """); "
    End If
    If LoadLibraryW(StrPtr("zelquant.dll")) <> 0 Then
        zqStatus = "zelquant.dll loaded from the DLL search path (after " & looked & ")"
        zqLoaded = True
    Else
        ' Not marked loaded: the next call looks again.
        zqStatus = "zelquant.dll not found: looked in " & looked & _
                   "then by name in the program's folder, the system folders and the PATH"
    End If
End Sub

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
' if the DLL cannot be called.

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
' Implied volatility: the sigma at which the DLL's bsc gives the price, so
' that =ZQ_BSC(S, K, T, r, ZQ_IMPLIED_VOL(price, S, K, T, r)) is the price
' again, to within bsc's own rounding steps (about 2^-53 (S + K e^(-rT))).
' The same method as the library's other packages: a safeguarded Newton-
' Halley iteration inside a bracket that every call of bsc tightens, from
' Corrado and Miller's first guess, on the logarithm of the time value (or
' of S - price) while far from the answer; bisection where a step would leave
' the bracket. 0 at the intrinsic value max(S - K e^(-rT), 0); #NUM! where no
' sigma gives the price, and =ZQ_IMPLIED_VOL_REASON(...) says why.

Public Function ZQ_IMPLIED_VOL(ByVal price As Double, ByVal S As Double, ByVal K As Double, _
                               ByVal T As Double, ByVal r As Double) As Variant
    On Error GoTo Failed
    Dim why As Long
    Dim sigma As Double
    EnsureLoaded
    sigma = SolveVol(price, S, K, T, r, why)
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
    SolveVol price, S, K, T, r, why
    Select Case why
        Case 0: ZQ_IMPLIED_VOL_REASON = "found"
        Case 2: ZQ_IMPLIED_VOL_REASON = "S, K or T not positive and finite, or r or the price not finite"
        Case 3: ZQ_IMPLIED_VOL_REASON = "the price is below the intrinsic value max(S - K*exp(-r*T), 0)"
        Case 4: ZQ_IMPLIED_VOL_REASON = "the price is at or above S"
        Case Else: ZQ_IMPLIED_VOL_REASON = "bsc gives no finite price at or above it (K*exp(-r*T) overflows)"
    End Select
    Exit Function
Failed:
    ZQ_IMPLIED_VOL_REASON = "zelquant.dll cannot be called: " & zqStatus
End Function

' why: 0 found, 2 outside the domain, 3 below the intrinsic value, 4 at or
' above S, 5 no bracket (an overflow on the way).
Private Function SolveVol(ByVal price As Double, ByVal S As Double, ByVal K As Double, _
                          ByVal T As Double, ByVal r As Double, ByRef why As Long) As Double
    Const TAIL As Double = 8.3             ' N(d) is exactly 1 from d = 8.2937 up
    Const SQRT_2PI As Double = 2.5066282746310002
    Const INV_PI As Double = 0.31830988618379067
    Const P8 As Double = 0.00390625        ' 2^-8
    Const P20 As Double = 9.5367431640625E-07
    Const P50 As Double = 8.8817841970012523E-16
    Const P52 As Double = 2.2204460492503131E-16
    Const P53 As Double = 1.1102230246251565E-16
    Const MAX_STEPS As Long = 100
    Dim disc As Double, floorValue As Double, timeValue As Double, headroom As Double
    Dim rootT As Double, lnm As Double, lo As Double, hi As Double, a As Double, rad As Double
    Dim v0 As Double, scl As Double, sigma As Double, best As Double, bestMiss As Double
    Dim noise As Double, p As Double, miss As Double, v As Double, d1 As Double
    Dim vega As Double, dvega As Double, f As Double, h1 As Double, h2 As Double
    Dim f1 As Double, f2 As Double, newton As Double, damp As Double, nxt As Double
    Dim lowerHalf As Boolean, hiChecked As Boolean, stepped As Boolean
    Dim polish As Long, stepNo As Long

    On Error GoTo Overflowed
    why = 2
    If IsNotFinite(price) Or IsNotFinite(S) Or IsNotFinite(K) Or IsNotFinite(T) Or IsNotFinite(r) Then Exit Function
    If Not (S > 0 And K > 0 And T > 0) Then Exit Function
    why = 5
    If -(T * r) > 709 Then Exit Function
    disc = K * Exp(-(T * r))
    floorValue = S - disc
    If floorValue < 0 Then floorValue = 0
    why = 3
    If price < floorValue Then Exit Function
    why = 4
    If price >= S Then Exit Function
    why = 0
    If price = floorValue Then Exit Function

    rootT = Sqr(T)
    lnm = Log(S / K) + T * r
    timeValue = price - floorValue
    headroom = S - price
    lowerHalf = (timeValue <= headroom)
    hi = (TAIL + Sqr(TAIL * TAIL + 2 * Abs(lnm))) / rootT
    lo = 0

    a = price - (S - disc) * 0.5
    rad = a * a - (S - disc) * (S - disc) * INV_PI
    If rad > 0 Then v0 = SQRT_2PI / (S + disc) * (a + Sqr(rad)) Else v0 = SQRT_2PI / (S + disc) * a
    If lowerHalf And Not (rad > 0) Then
        scl = Sqr(S) * Sqr(disc)
        If timeValue < 0.25 * scl And Abs(lnm) > 0 Then v0 = Abs(lnm) / Sqr(2 * Log(scl / timeValue))
    ElseIf Not lowerHalf And headroom < 0.25 * (S + disc) Then
        a = 2 * Sqr(2 * Log((S + disc) / headroom))
        If Not (v0 > a) Then v0 = a
    End If
    sigma = v0 / rootT
    If Not (sigma > lo And sigma < hi) Then sigma = 0.5 * hi

    bestMiss = -1
    noise = (S + disc) * P50
    polish = 2
    For stepNo = 1 To MAX_STEPS
        p = bsc(S, K, T, r, sigma)
        If IsNotFinite(p) Then why = 5: Exit Function
        miss = Abs(p - price)
        If bestMiss < 0 Or miss < bestMiss Then
            bestMiss = miss
            best = sigma
        End If
        If p = price Then Exit For
        If miss <= noise And (miss <= timeValue * P8 Or hi - lo <= sigma * P20) Then
            polish = polish - 1
            If polish < 0 Then Exit For
        End If
        If p < price Then
            lo = sigma
        Else
            hi = sigma
            hiChecked = True
        End If
        If hi - lo <= lo * P52 Then Exit For

        ' Halley's step on f = h(bsc) - h(price): vega S sqrt(T) phi(d1) and
        ' its derivative vega d1 d2 / sigma.
        stepped = False
        v = rootT * sigma
        d1 = lnm / v + v * 0.5
        vega = 0
        If Abs(d1) < 38 Then vega = S * rootT * (Exp(-(d1 * d1) * 0.5) / SQRT_2PI)
        If vega > 0 Then
            dvega = vega * d1 * (d1 - v) / sigma
            stepped = True
            ' h1 = h'(bsc), h2 = h''(bsc) / h'(bsc): no squares, which VBA
            ' would stop on as an overflow where the C++ solver gets infinity.
            If miss <= timeValue * P8 And miss <= headroom * P8 Then
                f = p - price: h1 = 1: h2 = 0
            ElseIf lowerHalf And p - floorValue > 0 Then
                f = Log((p - floorValue) / timeValue): h1 = 1 / (p - floorValue): h2 = -h1
            ElseIf Not lowerHalf And S - p > 0 Then
                f = Log(headroom / (S - p)): h1 = 1 / (S - p): h2 = h1
            Else
                stepped = False
            End If
            If stepped Then
                f1 = h1 * vega
                f2 = h2 * vega + dvega / vega       ' f'' / f'
                newton = f / f1
                damp = 1 - 0.5 * newton * f2
                If damp > 0.5 And damp < 2 Then nxt = sigma - newton / damp Else nxt = sigma - newton
                stepped = (nxt > lo And nxt < hi)
            End If
        End If
        If Not stepped Then
            If Not hiChecked Then
                ' The bracket's top is where bsc reaches S; confirmed once.
                If Not (bsc(S, K, T, r, hi) >= price) Then why = 5: Exit Function
                hiChecked = True
            End If
            If lo > 0 And hi > 4 * lo Then nxt = Sqr(lo) * Sqr(hi) Else nxt = 0.5 * (lo + hi)
        End If
        If Abs(nxt - sigma) <= sigma * P53 Then Exit For
        sigma = nxt
    Next stepNo
    SolveVol = best
    Exit Function
Overflowed:
    ' An overflow (6) or a division by zero (11) on the way: no bracket. Any
    ' other error (the DLL not found) goes to the caller.
    If Err.Number <> 6 And Err.Number <> 11 Then Err.Raise Err.Number
    why = 5
End Function

' ---------------------------------------------------------------------------
' Whole ranges at once. Each argument is a number, a cell, or a range; the
' ranges must have one shape, and a number or a single cell is used for every
' element. The result is an array of that shape: Excel 365 spills it into the
' cells below and to the right of the formula; in earlier Excel select the
' cells it fills, type the formula and press Ctrl+Shift+Enter. A cell that
' holds no number gives #VALUE! in its place (an error in it is passed on);
' ranges of different shapes give one #VALUE!.
'
'   =ZQ_BSC_RANGE(A2:A1000, B2:B1000, C2:C1000, 0.05, E2:E1000)
'   =ZQ_IMPLIED_VOL_RANGE(F2:F1000, A2:A1000, B2:B1000, C2:C1000, 0.05)

Public Function ZQ_BSC_RANGE(ByVal S As Variant, ByVal K As Variant, ByVal T As Variant, _
                             ByVal r As Variant, ByVal sigma As Variant) As Variant
    ZQ_BSC_RANGE = OverRanges(1, S, K, T, r, sigma)
End Function

Public Function ZQ_IMPLIED_VOL_RANGE(ByVal price As Variant, ByVal S As Variant, ByVal K As Variant, _
                                     ByVal T As Variant, ByVal r As Variant) As Variant
    ZQ_IMPLIED_VOL_RANGE = OverRanges(2, price, S, K, T, r)
End Function

' fn: 1 bsc, 2 implied volatility; a0 to a4 their five arguments, each
' turned into a grid once (five variables, not an array of arrays, which
' not every Basic takes).
Private Function OverRanges(ByVal fn As Long, ByVal a0 As Variant, ByVal a1 As Variant, _
                            ByVal a2 As Variant, ByVal a3 As Variant, ByVal a4 As Variant) As Variant
    Dim x(0 To 4) As Double
    Dim nRows As Long, nCols As Long, i As Long, j As Long, n As Long, why As Long
    Dim cell As Variant, bad As Variant, out() As Variant
    On Error GoTo Failed
    EnsureLoaded
    a0 = AsGrid(a0): a1 = AsGrid(a1): a2 = AsGrid(a2): a3 = AsGrid(a3): a4 = AsGrid(a4)
    nRows = 1: nCols = 1
    If Not (FitShape(a0, nRows, nCols) And FitShape(a1, nRows, nCols) And FitShape(a2, nRows, nCols) _
            And FitShape(a3, nRows, nCols) And FitShape(a4, nRows, nCols)) Then
        OverRanges = CVErr(2015)
        Exit Function
    End If
    ReDim out(1 To nRows, 1 To nCols)
    For i = 1 To nRows
        For j = 1 To nCols
            bad = Empty
            For n = 0 To 4
                Select Case n
                    Case 0: cell = Pick(a0, i, j)
                    Case 1: cell = Pick(a1, i, j)
                    Case 2: cell = Pick(a2, i, j)
                    Case 3: cell = Pick(a3, i, j)
                    Case Else: cell = Pick(a4, i, j)
                End Select
                Select Case VarType(cell)
                    Case vbDouble, vbSingle, vbInteger, vbLong, vbCurrency, vbDecimal, vbByte
                        x(n) = CDbl(cell)
                    Case vbError
                        If IsEmpty(bad) Then bad = cell
                    Case Else
                        If IsEmpty(bad) Then bad = CVErr(2015)
                End Select
            Next n
            If Not IsEmpty(bad) Then
                out(i, j) = bad
            ElseIf fn = 1 Then
                out(i, j) = CellValue(bsc(x(0), x(1), x(2), x(3), x(4)))
            Else
                x(0) = SolveVol(x(0), x(1), x(2), x(3), x(4), why)
                If why = 0 Then out(i, j) = x(0) Else out(i, j) = CVErr(2036)
            End If
        Next j
    Next i
    OverRanges = out
    Exit Function
Failed:
    OverRanges = CVErr(2015)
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
