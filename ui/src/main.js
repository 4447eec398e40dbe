import { createApp } from 'vue'

import App from './App.vue'
import router, { loadFrame } from './router.js'
import 'virtual:icon-font.css'
import './style.css'

// The frame's modules load while the application mounts, not after.
if (window.location.pathname !== '/setting') loadFrame()

createApp(App).use(router).mount('#app')

// No browser context menu anywhere in the program.
window.addEventListener('contextmenu', (event) => event.preventDefault())
