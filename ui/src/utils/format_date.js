// Dates in local time by pattern: yyyy, MM, dd, hh (00-23, a 24-hour clock
// despite the letters), mm, ss; everything else is copied.
const pad = (n) => String(n).padStart(2, '0')

export function formatDate(date, pattern = 'yyyy-MM-dd hh:mm:ss') {
  const d = date instanceof Date ? date : new Date(date)
  const tokens = {
    yyyy: String(d.getFullYear()),
    MM: pad(d.getMonth() + 1),
    dd: pad(d.getDate()),
    hh: pad(d.getHours()),
    mm: pad(d.getMinutes()),
    ss: pad(d.getSeconds()),
  }
  return pattern.replace(/yyyy|MM|dd|hh|mm|ss/g, (token) => tokens[token])
}
