#!/usr/bin/env python3
# The text-mode IR8A pages of the dos test's fixture employee E004, worked out
# line by line by hand from the page layout (line numbers on the right), for
# his current-year row (ir8a_dos_current.*) and his supplementary row
# (ir8a_dos_supplementary.*): .prn the bytes the printer gets, .txt the
# viewer's lines. Run it in this folder to write the files again.
LF, LFCR = b"\n", b"\n\r"

def page(lines):
    out, mirror = bytearray(b"\x1b\x40\x0a\x1b\x32\x1b\x3a"), []
    for text, end in lines:
        if text is None:  # a blank line
            out += LFCR
            mirror.append(" " * 80)
            continue
        if end == "53":
            out += b"\x1b\x33\x24" + text.encode() + LFCR + b"\x1b\x33\x18"
        elif end == "60":
            out += text.encode() + LFCR
            mirror.append(" " + text)
            continue
        elif end == "61":
            out += b"   \x0c"
            mirror.append("    \f")
            continue
        else:
            out += text.encode() + end
        mirror.append(text)
    return bytes(out), "\n".join(mirror)

B = None
P5 = " " * 5
current = [
    (B, 0), (B, 0), (B, 0), (B, 0),                                                          # 1-4
    ("    " + "201312345K".ljust(50) + "S9012345A", LF),                                   # 5
    (B, 0), (B, 0),                                                                          # 6, 7
    ("   " + "Siti Ahmad".ljust(50) + "08/08/1990".ljust(15) + "FEMALE  " + "MARRIED".ljust(10), LFCR),  # 8
    (B, 0),                                                                                  # 9
    ("   " + "Blk 12 Jurong West St 41".ljust(83), LFCR),                                  # 10
    ("   " + "#05-123".ljust(83), LFCR),                                                   # 11
    ("   " + "Singapore POSTAL CODE (640012)".ljust(50) + "Clerk".ljust(30), LF),          # 12
    (B, 0), (B, 0),                                                                          # 13, 14
    (P5 + "10/03/2013".rjust(53) + " " * 22, LF),                                           # 15
    (B, 0), (B, 0),                                                                          # 16, 17
    (P5 + " " * 30 + "(Less NSP 120.00)".ljust(27) + "30,000.00".rjust(28), LF),            # 18
    (B, 0),                                                                                  # 19
    (P5 + "29 11".rjust(26) + "2,500.00".rjust(59), LF),                                    # 20
    (B, 0),                                                                                  # 21
    (P5 + "26 04".rjust(37) + "1,000.00".rjust(48), LF),                                    # 22
    (B, 0),                                                                                  # 23
    (P5 + "2013/01".rjust(28) + " " * 6 + "2013/12".ljust(18) + " " * 7 + " ----------" + "4,000.25".rjust(15), LFCR),  # 24
    (P5 + "NA".rjust(85), LFCR),                                                             # 25
    (P5 + "1,200.00".rjust(25) + "NA".rjust(20) + "300.50".rjust(20) + "1,500.50".rjust(20), LF),  # 26
    (B, 0),                                                                                  # 27
    (P5 + " " * 22 + "Two weeks per year".ljust(40) + "5,000.00".rjust(23), LFCR),         # 28
    (P5 + " " * 22 + "of service".ljust(40) + "0.8 YRS".ljust(8), LFCR),                   # 29
    (P5 + "3,000.00".rjust(20) + "2,000.00".rjust(35), LF),                                 # 30
    (P5 + "0.00".rjust(20) + "0.00".rjust(35) + " " * 28, LF),                              # 31
    (P5 + "0.00".rjust(30) + " " * 25 + " " * 18, LF),                                      # 32
    (B, 0),                                                                                  # 33
    (P5 + " " * 25 + "Overseas Fund".ljust(40), LFCR),                                      # 34
    (P5 + " " * 25 + "NA".rjust(8) + "1,234.50".rjust(52), LFCR),                           # 35
    (P5 + "800.00".rjust(85), LF),                                                           # 36
    (P5 + "NA".rjust(85), LFCR),                                                             # 37
    (B, 0),                                                                                  # 38
    (P5 + "NA".rjust(85), LFCR),                                                             # 39
    (P5 + " " * 33 + "(See Appendix 8A)".ljust(44) + "750.00".rjust(8), LF),                # 40
    (B, 0), (B, 0),                                                                          # 41, 42
    (P5 + "11,250.75".rjust(85), LFCR),                                                      # 43
    (P5 + " " * 31 + "YES", LFCR),                                                           # 44
    (P5 + "Fully borne".rjust(33) + " ", LF),                                                # 45
    (P5 + "---------------------".rjust(46), LF),                                            # 46
    (P5 + "CENTRAL PROVIDENT FUND".rjust(40), LF),                                           # 47
    (P5 + "6,000.00".rjust(85), LF),                                                         # 48
    (B, 0), (B, 0),                                                                          # 49, 50
    (P5 + "24.00".rjust(85), LF),                                                            # 51
    ("   " + " " * 12 + " --------------- " + "---- " + "---" + "---" + " ------", LF),     # 52 (Mendaki ticked)
    ("   " + "NA".rjust(87), "53"),                                                          # 53
    (B, 0), (B, 0),                                                                          # 54, 55
    ("   " + " " * 13 + "Demo Pte Ltd", LFCR),                                              # 56
    ("   " + " " * 13 + "1 Raffles Place", LFCR),                                           # 57
    ("   " + " " * 13 + "#20-01".ljust(65), LFCR),                                          # 58
    ("   " + " " * 13 + "Singapore POSTAL CODE (048616)", LFCR),                            # 59
    ("  " + "Tan Ah Kow".ljust(28) + "  " + "Director".ljust(20) + "62345678".ljust(28) + "28/02/2014", "60"),  # 60
    (B, "61"),                                                                               # 61
]
current[-1] = ("", "61")

supp = list(current)
def put(n, line):  # line n of the page (from 1)
    supp[n - 1] = line
put(2, (P5 + "Supplementary".rjust(88), b"\n\r\r"))
put(18, (P5 + " " * 30 + "".ljust(27) + "NA".rjust(28), LF))
put(20, (P5 + "31 12".rjust(26) + "1,000.00".rjust(59), LF))
put(22, (P5 + " " * 35 + "NA".rjust(48), LF))
put(24, (P5 + " " * 28 + " " * 6 + " " * 18 + " " * 7 + " " * 11 + "NA".rjust(15), LFCR))
put(26, (P5 + "NA".rjust(25) + "NA".rjust(20) + "NA".rjust(20) + "70.00".rjust(20), LF))
put(28, (P5 + " " * 22 + " " * 40 + "0.00".rjust(23), LFCR))
put(29, (P5 + " " * 22 + " " * 40 + "NA".ljust(8), LFCR))
put(30, (P5 + "0.00".rjust(20) + "0.00".rjust(35), LF))
put(34, (P5 + " " * 25 + " " * 40, LFCR))
put(35, (P5 + " " * 25 + "NA".rjust(8) + "NA".rjust(55), LFCR))
put(36, (P5 + "NA".rjust(88), LF))
put(40, (P5 + " " * 33 + " " * 44 + "NA".rjust(8), LF))
put(43, (P5 + "NA".rjust(85), LFCR))
put(45, (P5 + " " * 33 + " ", LF))
put(48, (P5 + "200.00".rjust(85), LF))
put(51, (P5 + "2.00".rjust(85), LF))
put(52, ("   " + "------------" + " --------------- " + "---- " + "---" + "---" + " ------", LF))

for name, lines in (("current", current), ("supplementary", supp)):
    assert len(lines) == 61
    data, mirror = page(lines)
    open(f"ir8a_dos_{name}.prn", "wb").write(data)
    open(f"ir8a_dos_{name}.txt", "w").write(mirror)
