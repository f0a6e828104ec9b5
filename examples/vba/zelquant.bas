Attribute VB_Name = "zelquant"
' zelquant for spreadsheet macros (Excel VBA, Office 2007 and later, 32- and
' 64-bit): the four functions of zelquant.dll, and wrappers that work as
' worksheet functions:
'
'   =ZQ_BSC(S, K, T, r, sigma)              Black-Scholes price of a call
'   =ZQ_PDFN(x)                             standard normal density
'   =ZQ_CDFN(x)                             standard normal distribution
'   =ZQ_BSC_TESTSUM(S, K, T, r, sigma, n)   n prices at K and one at K + 1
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
' folder is missing, zelquant.dll is looked for as Windows looks for any DLL
' (the PATH among others).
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

' Loads <workbook folder>\win32\zelquant.dll or ...\win64\zelquant.dll, if
' present, once. Call it yourself to load from elsewhere: ZelquantLoad "C:\zq\win64".
Public Sub ZelquantLoad(Optional ByVal folder As String = "")
    Dim path As String
    If Len(folder) = 0 Then folder = ThisWorkbook.Path & "\" & ZQ_DLL_FOLDER
    path = folder & "\zelquant.dll"
    If Len(Dir(path)) > 0 Then
        If LoadLibraryW(StrPtr(path)) = 0 Then Err.Raise 53, "zelquant", "cannot load " & path
    End If
    zqLoaded = True
End Sub

Private Sub EnsureLoaded()
    If Not zqLoaded Then ZelquantLoad
End Sub

' The worksheet functions: a number, or #VALUE! if the DLL cannot be called.

Public Function ZQ_PDFN(ByVal x As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_PDFN = pdfN(x)
    Exit Function
Failed:
    ZQ_PDFN = CVErr(2015)
End Function

Public Function ZQ_CDFN(ByVal x As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_CDFN = cdfN_simple(x)
    Exit Function
Failed:
    ZQ_CDFN = CVErr(2015)
End Function

Public Function ZQ_BSC(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSC = bsc(S, K, T, r, sigma)
    Exit Function
Failed:
    ZQ_BSC = CVErr(2015)
End Function

Public Function ZQ_BSC_TESTSUM(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                               ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSC_TESTSUM = bsc_testsum(S, K, T, r, sigma, n)
    Exit Function
Failed:
    ZQ_BSC_TESTSUM = CVErr(2015)
End Function
